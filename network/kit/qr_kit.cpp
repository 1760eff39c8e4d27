#include "network/kit/qr_kit.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "network/session/session_state.h"

void QrBuffer::AddText(const char *text) {
  if (text == nullptr)
    return;
  // Drop the terminating zero, append the text and end it again.
  _text.Resize(_text.Size() - 1);
  for (const char *c = text; *c != 0; ++c)
    _text.Add(*c);
  _text.Add(0);
}

void QrBuffer::AddInt(int32_t value) {
  char text[16];
  snprintf(text, sizeof(text), "%d", int(value));
  AddText(text);
}

namespace {

// This build's kit: reports nowhere and never calls back.
class SilentReportingKit final : public ReportingKit {
public:
  void RegisterKey(int32_t key, const char *name) override {
    assert(IsKitLockedByThisThread());
    (void)key, (void)name;
  }
  void SetMasterServerHost(const char *host) override {
    assert(IsKitLockedByThisThread());
    (void)host;
  }
  int32_t Init(int socket, int32_t port, const char *gameName, const char *secretKey, bool isPublic,
               bool natNegotiate, const QrCallbacks &callbacks, void *user) override {
    assert(IsKitLockedByThisThread());
    (void)socket, (void)port, (void)gameName, (void)secretKey, (void)isPublic, (void)natNegotiate,
        (void)callbacks, (void)user;
    return QrNoError;
  }
  void RegisterNatNegotiateCallback(QrNatNegotiateCallback callback) override {
    assert(IsKitLockedByThisThread());
    (void)callback;
  }
  void RegisterPublicAddressCallback(QrPublicAddressCallback callback) override {
    assert(IsKitLockedByThisThread());
    (void)callback;
  }
  void Think() override { assert(IsKitLockedByThisThread()); }
  void SendStateChanged() override { assert(IsKitLockedByThisThread()); }
  void Shutdown() override { assert(IsKitLockedByThisThread()); }
  NegotiateError BeginNegotiation(int socket, int32_t cookie, int32_t clientIndex,
                                  NegotiateProgressCallback progress,
                                  NegotiateCompletedCallback completed, void *user) override {
    return NNBeginNegotiationWithSocket(socket, cookie, clientIndex, progress, completed, user);
  }
};

SilentReportingKit BuiltInKit;
ReportingKit *InstalledKit = nullptr;

} // namespace

ReportingKit &GetReportingKit() { return InstalledKit != nullptr ? *InstalledKit : BuiltInKit; }

void SetReportingKit(ReportingKit *kit) { InstalledKit = kit; }

const char *GetMatchmakingGameName() { return ""; }

const char *BuildMatchmakingGameKey() {
  // Six characters and the terminating zero; empty while the deployment gives no key.
  static char key[7] = {0};
  return key;
}

int32_t GetMatchmakingGameId() { return 0; }
