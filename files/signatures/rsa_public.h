// The RSA public-key operation over little-endian byte strings, computed with libgcrypt's
// multi-precision integers. Any thread; keeps no state beyond libgcrypt's one-time set-up.
#pragma once

#include <cstdint>

// out (exactly `modulusLength` bytes, little-endian) = signature ^ exponent mod modulus, where
// the exponent is the 4 bytes at key[16] and the modulus the `modulusLength` bytes at key[20],
// all little-endian. False (out untouched) when the modulus is 0, a length is not positive, or
// libgcrypt refuses a number.
bool RSAPublicOperation(uint8_t *out, const uint8_t *signature, int32_t signatureLength,
                        const uint8_t *key, int32_t modulusLength);
