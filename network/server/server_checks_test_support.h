// The integrity and signature tests' server: the dispatcher tests' in-process server with a
// player "Anna" (3), an administrator (5) who receives the console lines, short texts for the
// string-table keys of the reports and a scripted random source. Test-only; main thread.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "config/stringtable/stringtable.h"
#include "network/payload/session_messages.h"
#include "network/server/server_dispatch_test_support.h"

namespace checktest {

// Draws taken from the lists in order; an empty list gives 0.
class ScriptedRandom final : public ServerRandom {
public:
  std::deque<float> values;
  std::deque<int32_t> ints;
  float RandomValue() override { return Take(values); }
  int32_t RandomInt() override { return Take(ints); }

private:
  template <class T> static T Take(std::deque<T> &list) {
    if (list.empty())
      return T(0);
    const T value = list.front();
    list.pop_front();
    return value;
  }
};

class CheckTest : public dispatchtest::DispatchTest {
public:
  static constexpr int32_t Anna = 3;
  static constexpr int32_t Admin = 5;

  void SetUp() override {
    DispatchTest::SetUp();
    StringtableContext &table = FindOrCreateStringtableContext("ServerChecksTest", 0, false);
    AddStringtableItem(table, "STR_MP_VALIDERROR", "Config of %s differs");
    AddStringtableItem(table, "STR_MP_VALIDERROR_1", "Program of %s differs");
    AddStringtableItem(table, "STR_MP_VALIDERROR_2", "Data of %s differ");
    AddStringtableItem(table, "STR_SIGNATURE_WRONG", "Wrong signature of %s: %s");
    AddStringtableItem(table, "STR_SIGNATURE_CHECK_TIMED_OUT", "Signature check of %s timed out");
    server->SetRandom(&random);
    AddPlayer(Anna, "Anna", NCSConnected);
    AddPlayer(Admin, "Admin", NCSConnected);
    server->SetAdminPlayer(Admin, false);
    server->GetDebugCategories().Add(2);
    ClearQueues();
  }
  void TearDown() override {
    server->SetRandom(nullptr);
    RemoveStringtableContext("ServerChecksTest");
    DispatchTest::TearDown();
  }

  NetworkPlayerInfo &Record(int32_t player) { return *server->FindPlayerInfo(player); }

  // The console lines the administrator received since the queues were last cleared.
  std::vector<std::string> ConsoleLines() {
    std::vector<std::string> lines;
    NetworkPlayerInfo &admin = Record(Admin);
    for (int32_t i = 0; i < admin.guaranteedQueue.Size(); ++i) {
      if (admin.guaranteedQueue[i].type != NetworkCommandMessage::TypeId)
        continue;
      NetworkCommandMessage command;
      NetworkMessageContext context(admin.guaranteedQueue[i].message.GetRef(), server, false);
      if (command.TransferMsg(context) == 0 && command.type == 19)
        lines.emplace_back(reinterpret_cast<const char *>(command.content.Data()));
    }
    return lines;
  }
  // The global chat lines (type 12) queued for the player.
  std::vector<std::string> ChatLines(int32_t player) {
    std::vector<std::string> lines;
    NetworkPlayerInfo &info = Record(player);
    for (int32_t i = 0; i < info.guaranteedQueue.Size(); ++i)
      if (info.guaranteedQueue[i].type == NetworkMessageChat::TypeId)
        lines.emplace_back(
            static_cast<NetworkMessageChat &>(*info.guaranteedQueue[i].message).text.Data());
    return lines;
  }

  ScriptedRandom random;
};

} // namespace checktest
