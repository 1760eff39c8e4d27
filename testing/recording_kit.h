// Test-only: a matchmaking kit that records every reporting call (and fails the test when a
// call is made without the kit lock), keeps the callbacks the server gave it and drives them as
// the kit would, from inside a call under the kit lock. Installed for its lifetime. Header
// only; link the network kit.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/kit/qr_kit.h"
#include "network/session/session_state.h"

namespace testkit {

class RecordingKit final : public ReportingKit {
public:
  RecordingKit() { SetReportingKit(this); }
  ~RecordingKit() override { SetReportingKit(nullptr); }
  RecordingKit(const RecordingKit &) = delete;
  RecordingKit &operator=(const RecordingKit &) = delete;

  // Calls in order: "key 100 param1", "master host", "init public=1", "think", "state",
  // "shutdown", "nat callback", "address callback", "negotiate 12".
  std::vector<std::string> calls;
  int32_t initResult = QrNoError;
  int32_t initPort = -1;
  int initSocket = -2;
  QrCallbacks callbacks;
  void *user = nullptr;
  QrNatNegotiateCallback natCallback = nullptr;
  QrPublicAddressCallback addressCallback = nullptr;
  NegotiateCompletedCallback negotiationCompleted = nullptr;
  void *negotiationUser = nullptr;

  void RegisterKey(int32_t key, const char *name) override {
    Call("key " + std::to_string(key) + " " + name);
  }
  void SetMasterServerHost(const char *host) override { Call(std::string("master ") + host); }
  int32_t Init(int socket, int32_t port, const char *, const char *, bool isPublic,
               bool natNegotiate, const QrCallbacks &given, void *userData) override {
    Call(std::string("init public=") + (isPublic ? "1" : "0") +
         " nat=" + (natNegotiate ? "1" : "0"));
    initSocket = socket;
    initPort = port;
    callbacks = given;
    user = userData;
    return initResult;
  }
  void RegisterNatNegotiateCallback(QrNatNegotiateCallback callback) override {
    Call("nat callback");
    natCallback = callback;
  }
  void RegisterPublicAddressCallback(QrPublicAddressCallback callback) override {
    Call("address callback");
    addressCallback = callback;
  }
  void Think() override { Call("think"); }
  void SendStateChanged() override { Call("state"); }
  void Shutdown() override { Call("shutdown"); }
  NegotiateError BeginNegotiation(int, int32_t cookie, int32_t clientIndex,
                                  NegotiateProgressCallback, NegotiateCompletedCallback completed,
                                  void *userData) override {
    Call("negotiate " + std::to_string(cookie) + " as " + std::to_string(clientIndex));
    negotiationCompleted = completed;
    negotiationUser = userData;
    return NegotiateNoError;
  }

  // The kit asks; empty (or -1) without the callback.
  std::string ServerKey(int32_t key) {
    QrBuffer buffer;
    Locked([&] {
      if (callbacks.serverKey != nullptr)
        callbacks.serverKey(key, buffer, user);
    });
    return buffer.Text();
  }
  std::string PlayerKey(int32_t key, int32_t index) {
    QrBuffer buffer;
    Locked([&] {
      if (callbacks.playerKey != nullptr)
        callbacks.playerKey(key, index, buffer, user);
    });
    return buffer.Text();
  }
  std::string TeamKey(int32_t key, int32_t index) {
    QrBuffer buffer;
    Locked([&] {
      if (callbacks.teamKey != nullptr)
        callbacks.teamKey(key, index, buffer, user);
    });
    return buffer.Text();
  }
  std::vector<int32_t> KeyList(int32_t keyType) {
    QrKeyBuffer keys;
    Locked([&] {
      if (callbacks.keyList != nullptr)
        callbacks.keyList(keyType, keys, user);
    });
    std::vector<int32_t> list;
    for (int32_t i = 0; i < keys.Size(); ++i)
      list.push_back(keys[i]);
    return list;
  }
  int32_t Count(int32_t keyType) {
    int32_t count = -1;
    Locked([&] {
      if (callbacks.count != nullptr)
        count = callbacks.count(keyType, user);
    });
    return count;
  }
  void Error(int32_t code, const char *text) {
    Locked([&] {
      if (callbacks.addError != nullptr)
        callbacks.addError(code, text, user);
    });
  }
  void PublicAddress(uint32_t address, uint16_t port) {
    Locked([&] {
      if (addressCallback != nullptr)
        addressCallback(address, port, user);
    });
  }
  void NatNegotiate(int32_t cookie) {
    Locked([&] {
      if (natCallback != nullptr)
        natCallback(cookie, user);
    });
  }
  void CompleteNegotiation(int32_t result) {
    Locked([&] {
      if (negotiationCompleted != nullptr)
        negotiationCompleted(result, -1, nullptr, negotiationUser);
    });
  }

private:
  void Call(const std::string &call) {
    if (!IsKitLockedByThisThread())
      ADD_FAILURE() << "kit call without the kit lock: " << call;
    calls.push_back(call);
  }
  template <class Function> void Locked(Function function) {
    LockKit();
    function();
    UnlockKit();
  }
};

} // namespace testkit
