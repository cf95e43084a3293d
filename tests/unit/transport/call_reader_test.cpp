// The reader of call bodies, driven over memory streams on a main loop of
// its own: how far it reads a body that its header lines refuse, what it
// hands on of one they accept, and where the 64 MiB bound lies.
#include "call_reader.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/core/bridge_message.hpp"

namespace {

using fw::gtk::CallReadFault;

constexpr std::size_t kMax = 67'108'864;

struct Run {
  std::vector<std::string> heads;  // what the judge was shown
  std::optional<std::string> body;
  std::optional<CallReadFault> fault;
  goffset read = 0;  // how far the stream was read when the reader stopped
};

// Reads text as a posted body; the judge says read_on to the header lines.
Run read(const std::string& text, bool read_on, std::size_t declared = 0,
         std::shared_ptr<fw::CallBudget> budget = nullptr) {
  Run run;
  bool ended = false;
  auto stream = fw::gtk::GObjectRef<GInputStream>::adopt(
      g_memory_input_stream_new_from_data(text.data(), static_cast<gssize>(text.size()), nullptr));
  auto* seekable = G_SEEKABLE(stream.get());
  fw::gtk::CallRead hooks;
  hooks.head_size = [](std::string_view t) { return fw::wire::header_size(t, 3); };
  hooks.judge = [&](std::string_view head) {
    run.heads.emplace_back(head);
    if (!read_on) run.read = g_seekable_tell(seekable), ended = true;
    return read_on;
  };
  hooks.done = [&](std::string body) {
    run.body = std::move(body);
    run.read = g_seekable_tell(seekable);
    ended = true;
  };
  hooks.failed = [&](CallReadFault fault) {
    run.fault = fault;
    run.read = g_seekable_tell(seekable);
    ended = true;
  };
  fw::gtk::read_call(stream, declared, kMax, std::move(hooks), std::move(budget));
  while (!ended) g_main_context_iteration(nullptr, TRUE);
  // The reader lets go of the stream once it has ended.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  return run;
}

std::string call(std::string_view args) { return fw::wire::compose("key", "https://h/", "cmd", args); }

TEST(CallReader, ARefusedBodyIsNotReadBeyondItsHeaderLines) {
  std::string text = call("{\"p\":\"" + std::string(1 << 20, 'x') + "\"}");
  auto run = read(text, false);
  ASSERT_EQ(run.heads.size(), 1u);
  EXPECT_EQ(run.heads[0], "key\nhttps://h/\n\"cmd\"\na");
  EXPECT_FALSE(run.body);
  EXPECT_FALSE(run.fault);
  // One step of 4096 bytes, of a body of more than a mebibyte.
  EXPECT_LE(run.read, 4096);
}

TEST(CallReader, AnAcceptedBodyIsHandedOnWhole) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t declared;
    std::string head;
  } cases[] = {
      {"small", call("{}"), 0, "key\nhttps://h/\n\"cmd\"\na"},
      {"larger than a step, length stated", call("{\"p\":\"" + std::string(300'000, 'y') + "\"}"), 300'021,
       "key\nhttps://h/\n\"cmd\"\na"},
      {"larger than a step, no length", call("{\"p\":\"" + std::string(300'000, 'y') + "\"}"), 0,
       "key\nhttps://h/\n\"cmd\"\na"},
      {"longer than it states", call("{\"p\":\"" + std::string(300'000, 'z') + "\"}"), 5000,
       "key\nhttps://h/\n\"cmd\"\na"},
      {"the c form, with NULs",
       fw::wire::compose_bytes("key", "https://h/", "cmd", "d", "{}", std::string(70'000, '\0')), 0,
       "key\nhttps://h/\n\"cmd\"\nc\"d\"\n"},
      {"header lines longer than a step", fw::wire::compose("key", "https://h/" + std::string(9000, 'q'), "cmd", "{}"),
       0, "key\nhttps://h/" + std::string(9000, 'q') + "\n\"cmd\"\na"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = read(c.text, true, c.declared);
    ASSERT_EQ(run.heads.size(), 1u);
    EXPECT_EQ(run.heads[0], c.head);
    ASSERT_TRUE(run.body);
    EXPECT_TRUE(*run.body == c.text);
    EXPECT_FALSE(run.fault);
  }
}

// A body that ends inside its header lines is judged on all there is.
TEST(CallReader, ABodyCutInsideItsHeaderLinesIsJudgedWhole) {
  for (bool read_on : {false, true}) {
    SCOPED_TRACE(read_on);
    auto run = read("key\nhttps://h/\n\"cm", read_on);
    ASSERT_EQ(run.heads.size(), 1u);
    EXPECT_EQ(run.heads[0], "key\nhttps://h/\n\"cm");
    EXPECT_EQ(run.body.has_value(), read_on);
    if (read_on) {
      EXPECT_EQ(*run.body, "key\nhttps://h/\n\"cm");
    }
  }
  auto empty = read("", true);
  ASSERT_EQ(empty.heads.size(), 1u);
  EXPECT_EQ(empty.heads[0], "");
}

TEST(CallReader, TakesBodiesOf64MiBAndNotOneByteMore) {
  for (std::size_t size : {std::size_t{67'108'864}, std::size_t{67'108'865}}) {
    for (std::size_t declared : {std::size_t{0}, size}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, stated " + std::to_string(declared));
      std::string text = call("");
      text.resize(size, 'x');
      auto run = read(text, true, declared);
      ASSERT_EQ(run.heads.size(), 1u);
      if (size == 67'108'864) {
        ASSERT_TRUE(run.body);
        EXPECT_EQ(run.body->size(), 67'108'864u);
        EXPECT_FALSE(run.fault);
      } else {
        EXPECT_FALSE(run.body);
        EXPECT_EQ(run.fault, CallReadFault::TooLarge);
      }
    }
  }
}

// What an accepted body holds of the window's budget, and that it is
// given back; a refused one holds nothing.
TEST(CallReader, HoldsBudgetWhileItReads) {
  auto budget = std::make_shared<fw::CallBudget>(1000);
  std::size_t held_at_end = 0;
  std::string text = call("{\"p\":\"" + std::string(100, 'x') + "\"}");
  auto refused = read(text, false, text.size(), budget);
  EXPECT_EQ(budget->held(), 0u);

  // A call waiting for room is read once the one before it ends.
  budget->acquire(900, [] {});
  bool done = false;
  auto stream = fw::gtk::GObjectRef<GInputStream>::adopt(
      g_memory_input_stream_new_from_data(text.data(), static_cast<gssize>(text.size()), nullptr));
  fw::gtk::CallRead hooks;
  hooks.head_size = [](std::string_view t) { return fw::wire::header_size(t, 3); };
  hooks.judge = [](std::string_view) { return true; };
  hooks.done = [&](std::string body) {
    held_at_end = budget->held();
    done = body == text;
  };
  hooks.failed = [](CallReadFault) { ADD_FAILURE(); };
  fw::gtk::read_call(stream, text.size(), kMax, std::move(hooks), budget);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_FALSE(done);
  EXPECT_EQ(budget->waiting(), 1u);
  budget->release(900);
  while (!done && g_main_context_iteration(nullptr, TRUE)) {
  }
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(held_at_end, text.size() + 1);
  EXPECT_EQ(budget->held(), 0u);
}

}  // namespace
