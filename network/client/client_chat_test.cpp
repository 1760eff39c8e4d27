// Chat and radio of the client: the 150-byte cut (never inside a UTF-8 sequence), the send
// flags by server state, '#' lines kept off the wire, and the four handlers with their chat
// lines, sound and radio traffic.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/client/client_shared_test_support.h"
#include "network/payload/chat_messages.h"

namespace {

using clienttest::Queued;
using clienttest::SharedClient;
using testkit::LogChannel;

class ChatTest : public clienttest::SharedTest {
protected:
  // The texts of the chat messages waiting in the guaranteed queue.
  std::vector<std::string> QueuedTexts(SharedClient &c) {
    std::vector<std::string> texts;
    for (NetworkMessageChat *message : Queued<NetworkMessageChat>(c))
      texts.push_back(message->text.Data());
    return texts;
  }
};

TEST_F(ChatTest, TextsAreCutAt150BytesNeverInsideACharacter) {
  const std::string a150(150, 'a');
  // "é" is two bytes, "€" three.
  struct Case {
    const char *name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"empty", "", ""},
      {"149", std::string(149, 'a'), std::string(149, 'a')},
      {"150", a150, a150},
      {"151", a150 + "b", a150},
      {"300", a150 + a150, a150},
      {"two bytes ending at 150", std::string(148, 'a') + "\xc3\xa9" + "b",
       std::string(148, 'a') + "\xc3\xa9"},
      {"two bytes across 150", std::string(149, 'a') + "\xc3\xa9", std::string(149, 'a')},
      {"three bytes across 150", std::string(148, 'a') + "\xe2\x82\xac" + "b",
       std::string(148, 'a')},
      {"three bytes at 150", std::string(149, 'a') + "\xe2\x82\xac", std::string(149, 'a')},
      {"four bytes across 150", std::string(147, 'a') + "\xf0\x9f\x98\x80", std::string(147, 'a')},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const RefString cut = NetworkClientImpl::CutChatText(RefString(c.text.c_str()));
    EXPECT_EQ(std::string(cut.Data()), c.expected);
  }
}

TEST_F(ChatTest, ChatGoesAtOnceUntilTheServerPlays) {
  SharedClient &c = MakeSharedClient();
  clienttest::RecordingTransport &transport = *c.Transport();
  c.Chat(0, RefString("hello"));
  ASSERT_EQ(transport.sent.size(), 1u);
  EXPECT_EQ(transport.sent[0].type, NetworkMessageChat::TypeId);
  EXPECT_EQ(transport.sent[0].flags & 3, 3);
  EXPECT_TRUE(QueuedTexts(c).empty());

  AutoArray<LocalizedString> args;
  AddLocalizedString(args, RefString("STR_HELLO"), LocalizedString::Stringtable);
  c.LocalizedChat(1, args);
  ASSERT_EQ(transport.sent.size(), 2u);
  EXPECT_EQ(transport.sent[1].type, NetworkMessageLocalizedChat::TypeId);
  EXPECT_EQ(transport.sent[1].flags & 3, 3);

  // Once the server reported "PLAYING": guaranteed only, through the queue.
  c._serverState = NGSPlaying;
  c.Chat(0, RefString("later"));
  c.LocalizedChat(0, args);
  EXPECT_EQ(transport.sent.size(), 2u);
  EXPECT_EQ(QueuedTexts(c), std::vector<std::string>{"later"});
  EXPECT_EQ(Queued<NetworkMessageLocalizedChat>(c).size(), 1u);
}

TEST_F(ChatTest, SentChatCarriesNameTextAndUnits) {
  SharedClient &c = MakeSharedClient();
  c._serverState = NGSPlaying;
  Ref<testkit::TestUnit> unit = new testkit::TestUnit(3, 5);
  AutoArray<AIBrain *> units;
  units.Add(unit.GetRef());

  c.Chat(2, RefString(std::string(151, 'x').c_str()));
  c.Chat(3, unit.GetRef(), units, RefString("from unit"));
  c.Chat(4, RefString("Bravo"), units, RefString("named"));
  const std::vector<NetworkMessageChat *> sent = Queued<NetworkMessageChat>(c);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0]->channel, 2);
  EXPECT_EQ(std::string(sent[0]->text.Data()), std::string(150, 'x'));
  EXPECT_EQ(sent[0]->sender.creator, 0);
  EXPECT_EQ(sent[0]->units.Size(), 0);
  EXPECT_EQ(sent[1]->sender.creator, 3);
  EXPECT_EQ(sent[1]->sender.id, 5);
  ASSERT_EQ(sent[1]->units.Size(), 1);
  EXPECT_EQ(sent[1]->units[0].id, 5);
  EXPECT_STREQ(sent[2]->name.Data(), "Bravo");
  EXPECT_EQ(sent[2]->sender.creator, 0);
}

TEST_F(ChatTest, AHashLineNeverGoesOutAsChat) {
  SharedClient &c = MakeSharedClient();
  c._serverState = NGSPlaying;
  c.Chat(0, RefString("#login secret"));
  c.Chat(0, RefString("Alpha"), AutoArray<AIBrain *>(), RefString("#login secret"));
  EXPECT_TRUE(QueuedTexts(c).empty());
  const std::vector<NetworkMessageNetworkCommand *> commands =
      Queued<NetworkMessageNetworkCommand>(c);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0]->type, 0);
  EXPECT_TRUE(services.chat.empty());
  for (const std::string &line : log.Transcript())
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_F(ChatTest, ReceivedChatIsCutAndLabelled) {
  SharedClient &c = MakeSharedClient();
  c._chatSound.name = RefString("chat.wav");
  Ref<testkit::TestUnit> unit = new testkit::TestUnit(3, 5);
  c.AddRemoteObject(NetworkId{3, 5}, unit.GetRef());
  Ref<testkit::TestUnit> stranger = new testkit::TestUnit(3, 6);

  ChatMessage known;
  known.channel = 1;
  known.sender = unit.GetRef();
  known.name = RefString("Alpha");
  known.text = RefString((std::string(150, 'a') + "b").c_str());
  Deliver<NetworkMessageChat>(c, known);
  // The receiver does not know this sender: the line goes under the name.
  ChatMessage unknown;
  unknown.channel = 0;
  unknown.sender = stranger.GetRef();
  unknown.name = RefString("Bravo");
  unknown.text = RefString("hi");
  Deliver<NetworkMessageChat>(c, unknown);

  ASSERT_EQ(services.chat.size(), 2u);
  EXPECT_EQ(services.chat[0].channel, 1);
  EXPECT_EQ(services.chat[0].sender, unit.GetRef());
  EXPECT_EQ(services.chat[0].text, std::string(150, 'a'));
  EXPECT_FALSE(services.chat[0].highlighted);
  EXPECT_TRUE(services.chat[0].alwaysShown);
  EXPECT_EQ(services.chat[1].sender, nullptr);
  EXPECT_EQ(services.chat[1].label, "Bravo");
  EXPECT_EQ(services.chat[1].text, "hi");
  EXPECT_TRUE(services.chat[1].alwaysShown);
  EXPECT_EQ(services.sounds, (std::vector<std::string>{"chat.wav", "chat.wav"}));
}

TEST_F(ChatTest, ChatIsShownInEveryStateAndWithoutSoundWhenNoneIsSet) {
  SharedClient &c = MakeSharedClient();
  c._clientState = NCSLoggedIn;
  ChatMessage message;
  message.name = RefString("Alpha");
  message.text = RefString("early");
  Deliver<NetworkMessageChat>(c, message);
  ASSERT_EQ(services.chat.size(), 1u);
  EXPECT_EQ(services.chat[0].text, "early");
  EXPECT_TRUE(services.sounds.empty());
}

TEST_F(ChatTest, LocalizedChatFillsTheFormatInOrder) {
  SharedClient &c = MakeSharedClient();
  struct Case {
    const char *name;
    std::vector<const char *> args;
    const char *expected;
  } cases[] = {
      {"two in order", {"%s joined %s", "bravo", "the game"}, "bravo joined the game"},
      {"surplus placeholders", {"%s and %s and %s", "one"}, "one and  and "},
      {"percent", {"100%% %s", "done"}, "100% done"},
      {"no args", {}, ""},
  };
  for (const Case &item : cases) {
    SCOPED_TRACE(item.name);
    services.chat.clear();
    LocalizedChatMessage message;
    message.name = RefString("Server");
    for (const char *arg : item.args)
      AddLocalizedString(message.args, RefString(arg), LocalizedString::PlainText);
    Deliver<NetworkMessageLocalizedChat>(c, message);
    ASSERT_EQ(services.chat.size(), 1u);
    EXPECT_EQ(services.chat[0].text, item.expected);
    EXPECT_EQ(services.chat[0].label, "Server");
    EXPECT_TRUE(services.chat[0].alwaysShown);
  }
}

TEST(ChatServicesDefaults, ChatListLinesFallBackToThePlainLine) {
  clienttest::ChatServices plain;
  plain.ChatListAddLine(1, RefString("Alpha"), RefString("typed"), false, true);
  plain.ChatListAdd(2, nullptr, RefString("radio"), false, false);
  EXPECT_EQ(plain.lines, (std::vector<std::string>{"typed", "radio"}));
}

class RadioTest : public ChatTest {
protected:
  void SetUp() override {
    ChatTest::SetUp();
    SharedClient &c = MakeSharedClient();
    c.AddRemoteObject(NetworkId{3, 5}, sender.GetRef());
    c.AddRemoteObject(NetworkId{3, 9}, listenerUnit.GetRef());
    c.AddRemoteObject(NetworkId{3, 10}, other.GetRef());
    services.player = listener.GetRef();
    services.playerBrain = listenerUnit.GetRef();
    services.senderPerson = listener.GetRef();
  }
  RadioChatMessage Radio(int32_t channel, bool addressed, int32_t words = 1) {
    RadioChatMessage message;
    message.channel = channel;
    message.sender = sender.GetRef();
    message.units.Add(SoftLink<AIUnit>(addressed ? listenerUnit.GetRef() : other.GetRef()));
    message.text = RefString("Move out");
    for (int32_t i = 0; i < words; ++i)
      message.sentence.words.Add(NetworkSentenceWord{RefString("word"), 0.5f});
    message.wordsClass = RefString("RadioWords");
    return message;
  }

  Ref<testkit::TestUnit> sender = new testkit::TestUnit(3, 5);
  Ref<testkit::TestUnit> listenerUnit = new testkit::TestUnit(3, 9);
  Ref<testkit::TestUnit> other = new testkit::TestUnit(3, 10);
  Ref<testkit::TestWorld<Person>> listener = new testkit::TestWorld<Person>(3, 8);
};

TEST_F(RadioTest, RadioChatReachesOnlyAddressedListeners) {
  struct Case {
    const char *name;
    int32_t channel;
    bool addressed;
    bool shown;
  } cases[] = {
      {"group, addressed", 3, true, true},
      {"group, not addressed", 3, false, false},
      {"global, not addressed", 0, false, true},
  };
  for (const Case &item : cases) {
    SCOPED_TRACE(item.name);
    services.chat.clear();
    services.spoken.clear();
    RadioChatMessage message = Radio(item.channel, item.addressed);
    Deliver<NetworkMessageRadioChat>(*client, message);
    ASSERT_EQ(services.chat.size(), item.shown ? 1u : 0u);
    ASSERT_EQ(services.spoken.size(), item.shown ? 1u : 0u);
    if (!item.shown)
      continue;
    EXPECT_EQ(services.chat[0].sender, sender.GetRef());
    EXPECT_EQ(services.chat[0].text, "Move out");
    EXPECT_FALSE(services.chat[0].alwaysShown);
    EXPECT_EQ(services.spoken[0].sender, sender.GetRef());
    EXPECT_EQ(services.spoken[0].wordsClass, "RadioWords");
    EXPECT_EQ(services.spoken[0].words, 1);
  }
  EXPECT_TRUE(services.sounds.empty());
}

TEST_F(RadioTest, WithoutOwnPersonNothingOfTheRadioIsShown) {
  services.player = nullptr;
  RadioChatMessage message = Radio(0, true);
  Deliver<NetworkMessageRadioChat>(*client, message);
  RadioChatWaveMessage wave;
  wave.wave = RefString("#hello.ogg");
  Deliver<NetworkMessageRadioChatWave>(*client, wave);
  EXPECT_TRUE(services.chat.empty());
  EXPECT_TRUE(services.spoken.empty());
  EXPECT_TRUE(services.waves.empty());
}

TEST_F(RadioTest, ASentenceWithoutWordsIsShownNotSpoken) {
  RadioChatMessage message = Radio(3, true, 0);
  Deliver<NetworkMessageRadioChat>(*client, message);
  EXPECT_EQ(services.chat.size(), 1u);
  EXPECT_TRUE(services.spoken.empty());
}

TEST_F(RadioTest, ABadRadioChannelIsReportedAndTheLineStays) {
  RadioChatMessage message = Radio(6, true);
  Deliver<NetworkMessageRadioChat>(*client, message);
  EXPECT_EQ(log.Lines(LogChannel::Report), std::vector<std::string>{"Client: Bad radio channel 6"});
  ASSERT_EQ(services.chat.size(), 1u);
  EXPECT_EQ(services.chat[0].channel, 6);
  EXPECT_TRUE(services.spoken.empty());
  EXPECT_TRUE(services.radioChannelsAsked.empty());
}

TEST_F(RadioTest, WavesPlayOnTheListenersChannel) {
  struct Case {
    const char *name;
    const char *wave;
    bool knownSender;
    const char *played;
  } cases[] = {
      {"sound file", "#hello.ogg", true, "#hello.ogg|Alpha|Speaker|2.000000"},
      {"sound file, unknown sender", "#hello.ogg", false, "#hello.ogg|Alpha||2.000000"},
      {"radio class", "RadioHello", true, "RadioHello|Alpha||2.000000"},
      {"empty", "", true, nullptr},
  };
  for (const Case &item : cases) {
    SCOPED_TRACE(item.name);
    services.waves.clear();
    RadioChatWaveMessage message;
    message.channel = 3;
    if (item.knownSender)
      message.sender = sender.GetRef();
    message.units.Add(SoftLink<AIUnit>(listenerUnit.GetRef()));
    message.senderName = RefString("Alpha");
    message.wave = RefString(item.wave);
    Deliver<NetworkMessageRadioChatWave>(*client, message);
    if (item.played == nullptr)
      EXPECT_TRUE(services.waves.empty());
    else
      EXPECT_EQ(services.waves, std::vector<std::string>{item.played});
  }
  // The wave's own chat line is the radio channel's: none is added here.
  EXPECT_TRUE(services.chat.empty());
}

TEST_F(RadioTest, RadioGoesOutGuaranteedWithTheSentence) {
  SharedClient &c = static_cast<SharedClient &>(*client);
  AutoArray<AIBrain *> units;
  units.Add(listenerUnit.GetRef());
  RadioSentence sentence;
  sentence.words.Add(NetworkSentenceWord{RefString("one"), 1.0f});
  sentence.text = RefString("RadioWords");
  c.RadioChat(3, sender.GetRef(), units, RefString("Move out"), sentence);
  c.RadioChatWave(4, units, RefString("#wave.ogg"), sender.GetRef(), RefString("Alpha"));
  EXPECT_TRUE(c.Transport()->sent.empty());
  const std::vector<NetworkMessageRadioChat *> radio = Queued<NetworkMessageRadioChat>(c);
  ASSERT_EQ(radio.size(), 1u);
  EXPECT_EQ(radio[0]->channel, 3);
  EXPECT_EQ(radio[0]->sender.id, 5);
  EXPECT_STREQ(radio[0]->wordsClass.Data(), "RadioWords");
  ASSERT_EQ(radio[0]->sentence.words.Size(), 1);
  EXPECT_STREQ(radio[0]->sentence.words[0].text.Data(), "one");
  const std::vector<NetworkMessageRadioChatWave *> waves = Queued<NetworkMessageRadioChatWave>(c);
  ASSERT_EQ(waves.size(), 1u);
  EXPECT_STREQ(waves[0]->wave.Data(), "#wave.ogg");
  EXPECT_STREQ(waves[0]->senderName.Data(), "Alpha");
}

} // namespace
