#include "files/signatures/rsa_public.h"

#include <cstring>
#include <gcrypt.h>

#include "files/signatures/byte_block.h"

namespace {

// libgcrypt wants its version check before first use; a host that set the library up itself
// keeps its settings.
bool GcryptReady() {
  static const bool ready = [] {
    if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P))
      return true;
    if (gcry_check_version(GCRYPT_VERSION) == nullptr)
      return false;
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  return ready;
}

// A number from little-endian bytes (libgcrypt reads big-endian ones); null on failure.
gcry_mpi_t FromLittleEndian(const uint8_t *bytes, int32_t length, ByteBlock &scratch) {
  if (!scratch.Allocate(length))
    return nullptr;
  for (int32_t i = 0; i < length; ++i)
    scratch.Data()[i] = bytes[length - 1 - i];
  gcry_mpi_t number = nullptr;
  if (gcry_mpi_scan(&number, GCRYMPI_FMT_USG, scratch.Data(), size_t(length), nullptr) != 0)
    number = nullptr;
  std::memset(scratch.Data(), 0, size_t(length));
  return number;
}

// Zeroes the number and releases it (libgcrypt also wipes the limbs it frees).
void Discard(gcry_mpi_t number) {
  if (number == nullptr)
    return;
  gcry_mpi_set_ui(number, 0);
  gcry_mpi_release(number);
}

} // namespace

bool RSAPublicOperation(uint8_t *out, const uint8_t *signature, int32_t signatureLength,
                        const uint8_t *key, int32_t modulusLength) {
  if (signatureLength <= 0 || modulusLength <= 0 || !GcryptReady())
    return false;
  ByteBlock scratch;
  gcry_mpi_t base = FromLittleEndian(signature, signatureLength, scratch);
  gcry_mpi_t exponent = FromLittleEndian(key + 16, 4, scratch);
  gcry_mpi_t modulus = FromLittleEndian(key + 20, modulusLength, scratch);
  gcry_mpi_t result = nullptr;
  bool ok = base != nullptr && exponent != nullptr && modulus != nullptr &&
            gcry_mpi_cmp_ui(modulus, 0) != 0;
  if (ok) {
    result = gcry_mpi_new(unsigned(modulusLength) * 8);
    ok = result != nullptr;
  }
  if (ok) {
    gcry_mpi_powm(result, base, exponent, modulus);
    // The result is below the modulus, so it fits in modulusLength bytes.
    size_t written = 0;
    ok = scratch.Allocate(modulusLength) &&
         gcry_mpi_print(GCRYMPI_FMT_USG, scratch.Data(), size_t(modulusLength), &written, result) ==
             0 &&
         written <= size_t(modulusLength);
    if (ok) {
      std::memset(out, 0, size_t(modulusLength));
      for (size_t i = 0; i < written; ++i)
        out[i] = scratch.Data()[written - 1 - i];
    }
    if (scratch.Size() > 0)
      std::memset(scratch.Data(), 0, size_t(scratch.Size()));
  }
  Discard(result);
  Discard(base);
  Discard(exponent);
  Discard(modulus);
  return ok;
}
