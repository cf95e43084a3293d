#include "src/signin/signin_commands.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"
#include "shared-signin/signout_stamp.hpp"
#include "shell_signin_fixture.hpp"
#include "src/signin/signin_shell.hpp"
#include "src/signin/signout_detection.hpp"

namespace {

using namespace shell_signin_test;
using nlohmann::json;

const std::string kPanel = "https://app.vorel.localhost/app/orchid-desk-line?standalone=1&sv=1.0.0.11";
// The reply to a redeemed ticket. Its refreshToken is what stored_token() finds after a successful
// mint or share.
const std::string kRedeemed =
    json{{"user", {{"id", "user-9"}}}, {"token", "access-x"}, {"refreshToken", kNewToken}}.dump();

class Commands : public PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    // A value left by an earlier case, such as the 321 of the forget-here case, would otherwise
    // break the case that expects 0 after a plain forget.
    vorel::last_seen_signed_out_at = 0;
    // These replies let a mint go right through: the first hands out kTicket, the second redeems
    // it. Cases about failures replace single entries.
    standin_->script({{"/api/sso/ticket", reply(200, "{\"ticket\":\"" + kTicket + "\"}")},
                      {"/api/sso/client-session", reply(200, kRedeemed)},
                      {"/api/auth/logout", reply(200, "{}")}});
  }

  // Calls a command as the dispatcher would (the test thread plays the task)
  // and gives its answer: the JSON text, or "!" + the rejection.
  std::string call(const std::string& command, json args = json::object(), std::shared_ptr<fw::Window> window = nullptr,
                   vorel::VaultMaker make = nullptr) {
    if (!window) window = main_;
    if (!make) make = maker();
    auto c = fwtest::make_call(command, std::move(args), window, &app_);
    if (command == "vorel_signin_state")
      vorel::signin_state(std::move(c.invoke), make);
    else if (command == "vorel_signin_mint")
      vorel::signin_mint(std::move(c.invoke), make);
    else if (command == "vorel_signin_share")
      vorel::signin_share(std::move(c.invoke), make);
    else if (command == "vorel_signin_forget")
      vorel::signin_forget(std::move(c.invoke), make);
    else
      vorel::signin_forget_here(std::move(c.invoke), make);
    EXPECT_TRUE(c.answer->wait());
    // A command that answered twice, say from both an early refusal and its job, would be caught
    // here.
    EXPECT_EQ(c.answer->count(), 1);
    return c.answer->ok() ? c.answer->text() : "!" + c.answer->text();
  }
  void store(const std::string& token = kOldToken) {
    auto v = vault();
    ASSERT_TRUE(shared_signin::store_shared_record(v, shared_signin::shared_record_to_json({1, "user-1", token, 5})));
  }
  std::optional<std::string> stored_token() {
    auto v = vault();
    auto r = shared_signin::read_shared_record(v);
    EXPECT_TRUE(r);
    // The outer test is for a failed read, the inner for a missing record. Both give nullopt, but
    // a failed read has already failed the case above.
    return r && *r ? std::optional((*r)->refresh_token) : std::nullopt;
  }

  fwtest::FakeApp app_;
  std::shared_ptr<fwtest::FakeWindow> main_ = std::make_shared<fwtest::FakeWindow>("main", kPanel);
};

// vorel_signin_forget is left out because windows with other labels and hosts may call it too.
const char* const kOwnPageCommands[] = {"vorel_signin_state", "vorel_signin_mint", "vorel_signin_share",
                                        "vorel_signin_forget_here"};

// Arguments are checked before the page, so a command called without them would answer with
// invalid args and never reach the refusal under test.
json args_for(const std::string& command) {
  if (command == "vorel_signin_mint") return {{"access", "tok"}};
  if (command == "vorel_signin_share") return {{"ticket", kTicket}};
  return json::object();
}

TEST_F(Commands, ForeignPagesGetNoEvenWithSharingOff) {
  // A page has to match in window label, scheme and host. The rows break these in turn; "Main"
  // shows that the label is compared with case.
  const std::pair<std::string, std::string> windows[] = {
      {"main", "http://app.vorel.localhost/app/orchid-desk-line"},
      {"main", "https://other.localhost/app/orchid-desk-line"},
      {"Main", kPanel},
      {"vorel-battle-1", kPanel},
      {"private-x", kPanel},
      {"main", "vorel://localhost/index.html"},
  };
  // With sharing off, a page of the app's own gets "false" from three of these commands. A foreign
  // page must still get "!no", so the page is judged before the switch.
  for (const char* sharing : {"1", "0"}) {
    env_.set("VOREL_SHARED_SIGNIN", sharing);
    for (const auto& [label, address] : windows) {
      for (const char* command : kOwnPageCommands) {
        auto w = std::make_shared<fwtest::FakeWindow>(label, address);
        EXPECT_EQ(call(command, args_for(command), w), "!no") << command << " " << label << " " << address;
        EXPECT_TRUE(w->ops().empty());
      }
    }
  }
  EXPECT_TRUE(standin_->requests().empty());
  // Nothing in this case creates the directory, so its absence shows that the commands were
  // refused before leaving a lock or a stamp.
  EXPECT_FALSE(std::filesystem::exists(dir()));
}

TEST_F(Commands, SharingOffAnswers) {
  // The value changes between calls in one process, so the switch must be read anew for each
  // command.
  for (const char* value : {"0", " 0 ", "0\n"}) {
    env_.set("VOREL_SHARED_SIGNIN", value);
    EXPECT_EQ(call("vorel_signin_state"), "{\"signed_in\":false}");
    EXPECT_EQ(call("vorel_signin_mint", {{"access", "tok"}}), "false");
    EXPECT_EQ(call("vorel_signin_share", {{"ticket", kTicket}}), "false");
    EXPECT_EQ(call("vorel_signin_forget"), "false");
  }
  EXPECT_TRUE(standin_->requests().empty());
  EXPECT_FALSE(std::filesystem::exists(dir()));
}

TEST_F(Commands, ForgetHereWithSharingOffStillResetsTheWindow) {
  env_.set("VOREL_SHARED_SIGNIN", "0");
  // The stamp stands for an earlier sign-out. Forget-here must take its 321 as seen, although with
  // sharing off it removes no record and answers "false".
  write_stamp("321\n");
  StreamCapture err(2);
  EXPECT_EQ(call("vorel_signin_forget_here"), "false");
  EXPECT_EQ(err.text(), "[vorel-signin] forget: this app clears its cookies now\n");
  EXPECT_EQ(vorel::last_seen_signed_out_at.load(), 321);
  // The order counts: cookies are cleared before the page loads again, or the page would come back
  // with the old session.
  EXPECT_EQ(main_->ops(), (std::vector<std::string>{"clear", "load " + kPanel}));
}

// Sharing is off and the window label is foreign, so later checks would answer "false" or "!no".
// Getting the invalid args text instead proves that the arguments come first.
TEST_F(Commands, ArgumentsAreCheckedFirst) {
  env_.set("VOREL_SHARED_SIGNIN", "0");
  auto foreign = std::make_shared<fwtest::FakeWindow>("vorel-battle-1", kPanel);
  std::string missing = call("vorel_signin_mint", json::object(), foreign);
  EXPECT_EQ(missing, "!" + fw::args::invalid_args("access", "vorel_signin_mint",
                                                  "command vorel_signin_mint missing required key access"));
  std::string wrong = call("vorel_signin_share", {{"ticket", 5}}, foreign);
  EXPECT_TRUE(wrong.starts_with("!invalid args `ticket` for command `vorel_signin_share`: invalid type")) << wrong;
}

TEST_F(Commands, BlankTextsAreRefusedWithoutLockOrRequest) {
  hold_lock();  // a job that took the lock would answer "busy"
  struct Case {
    const char* command;
    const char* key;
    std::string value;
    const char* answer;
    const char* log;
  };
  // Blank covers Unicode white space such as U+3000 and U+2028, not just ASCII. The log names the
  // share command's job "adopt".
  const Case cases[] = {
      {"vorel_signin_mint", "access", "", "!bad-token", "mint: bad-token"},
      {"vorel_signin_mint", "access", " \t\n\u3000", "!bad-token", "mint: bad-token"},
      {"vorel_signin_share", "ticket", "", "!bad-ticket", "adopt: bad-ticket"},
      {"vorel_signin_share", "ticket", "\u2028 ", "!bad-ticket", "adopt: bad-ticket"},
  };
  for (const auto& c : cases) {
    // text() ends the redirection, so every row needs a capture of its own.
    StreamCapture err(2);
    EXPECT_EQ(call(c.command, {{c.key, c.value}}), c.answer);
    EXPECT_EQ(err.text(), "[vorel-signin] " + std::string(c.log) + "\n");
  }
  EXPECT_TRUE(standin_->requests().empty());
}

TEST_F(Commands, UnusableStore) {
  auto broken = broken_store_maker();
  // The state command turns a store failure into a plain signed-out answer, while the four
  // commands below reject with "no-vault".
  EXPECT_EQ(call("vorel_signin_state", json::object(), nullptr, broken), "{\"signed_in\":false}");
  StreamCapture err(2);
  EXPECT_EQ(call("vorel_signin_mint", {{"access", "tok"}}, nullptr, broken), "!no-vault");
  EXPECT_EQ(call("vorel_signin_share", {{"ticket", kTicket}}, nullptr, broken), "!no-vault");
  EXPECT_EQ(call("vorel_signin_forget", json::object(), nullptr, broken), "!no-vault");
  EXPECT_EQ(call("vorel_signin_forget_here", json::object(), nullptr, broken), "!no-vault");
  EXPECT_EQ(err.text(),
            "[vorel-signin] mint: no-vault\n[vorel-signin] adopt: no-vault\n"
            "[vorel-signin] forget: no-vault\n[vorel-signin] forget: no-vault\n");
  // A failed forget-here leaves the window alone.
  EXPECT_TRUE(main_->ops().empty());
  // A job that fails at the store must still give the lock back, or the next command would find it
  // busy.
  EXPECT_FALSE(lock_file_exists());
}

TEST_F(Commands, HeldLockGivesBusy) {
  // The store is unusable as well, so "!busy" rather than "!no-vault" shows that these jobs take
  // the lock before they touch the store. maker_for limits each wait to 300 ms.
  hold_lock();
  for (const auto& [command, args] :
       std::vector<std::pair<std::string, json>>{{"vorel_signin_mint", {{"access", "tok"}}},
                                                 {"vorel_signin_share", {{"ticket", kTicket}}},
                                                 {"vorel_signin_forget", json::object()},
                                                 {"vorel_signin_forget_here", json::object()}}) {
    EXPECT_EQ(call(command, args, nullptr, broken_store_maker()), "!busy") << command;
  }
  EXPECT_TRUE(standin_->requests().empty());
  EXPECT_TRUE(main_->ops().empty());
}

TEST_F(Commands, WorkerWhenTheRuntimeHasShutDown) {
  // The jobs can no longer run, yet each call must still be answered, or call() would not get its
  // reply. Forget-here must not reset the window either.
  app_.runtime().shutdown();
  EXPECT_EQ(call("vorel_signin_mint", {{"access", "tok"}}), "!worker");
  EXPECT_EQ(call("vorel_signin_forget"), "!worker");
  EXPECT_EQ(call("vorel_signin_forget_here"), "!worker");
  EXPECT_TRUE(main_->ops().empty());
}

TEST_F(Commands, KeyringMintPublishesTheRedeemedRecord) {
  StreamCapture err(2);
  EXPECT_EQ(call("vorel_signin_mint", {{"access", " page-access \t"}}), "true");
  EXPECT_EQ(err.text(), "[vorel-signin] mint: shared record written\n");
  auto seen = standin_->requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/api/sso/ticket");
  // White space is trimmed only to decide whether the token is blank; the header carries it as
  // given. The two spaces after Bearer are the separator and the token's own first character.
  EXPECT_EQ(seen[0].header("Authorization"), "Bearer  page-access \t");
  EXPECT_EQ(seen[1].path, "/api/sso/client-session");
  // The ticket from the first reply is the body of the second request.
  EXPECT_EQ(seen[1].body, "{\"ticket\":\"" + kTicket + "\"}");
  EXPECT_EQ(stored_token(), kNewToken);
  EXPECT_EQ(call("vorel_signin_state"), "{\"signed_in\":true}");
  EXPECT_FALSE(lock_file_exists());
}

TEST_F(Commands, KeyringShareRedeemsTheTicketAsGiven) {
  EXPECT_EQ(call("vorel_signin_share", {{"ticket", " " + kTicket}}), "true");
  auto seen = standin_->requests();
  // The page brings its own ticket, so the request to /api/sso/ticket that a mint makes first is
  // skipped. The leading space must survive into the body.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/api/sso/client-session");
  EXPECT_EQ(seen[0].body, "{\"ticket\":\" " + kTicket + "\"}");
  EXPECT_EQ(stored_token(), kNewToken);
}

TEST_F(Commands, KeyringWebFailuresKeepTheEarlierRecord) {
  struct Case {
    const char* name;
    std::string path;
    json reply;
    std::string answer;
  };
  // In the last two rows the web exchange succeeds, but the record made from it is not accepted: a
  // refresh token of five characters, or a user id with a dot. They end in "no-vault", not
  // "bad-reply".
  const Case cases[] = {
      {"ticket 401", "/api/sso/ticket", reply(401, ""), "!refused"},
      {"ticket 403", "/api/sso/ticket", reply(403, ""), "!refused"},
      {"ticket 500", "/api/sso/ticket", reply(500, ""), "!unavailable"},
      {"short ticket", "/api/sso/ticket", reply(200, "{\"ticket\":\"abc\"}"), "!bad-reply"},
      {"redeem 403", "/api/sso/client-session", reply(403, ""), "!refused"},
      {"redeem 204", "/api/sso/client-session", reply(204, ""), "!bad-reply"},
      {"short refresh token", "/api/sso/client-session",
       reply(200, json{{"user", {{"id", "u"}}}, {"token", "a"}, {"refreshToken", "short"}}.dump()), "!no-vault"},
      {"bad user id", "/api/sso/client-session",
       reply(200, json{{"user", {{"id", "a.b"}}}, {"token", "a"}, {"refreshToken", kNewToken}}.dump()), "!no-vault"},
  };
  // Storing once is enough, since each row must leave this record in place; a wrongly published
  // one would show up as kNewToken.
  store();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from the working replies and replaces one, so a redeem failure is reached
    // only after a good ticket.
    json script = {{"/api/sso/ticket", reply(200, "{\"ticket\":\"" + kTicket + "\"}")},
                   {"/api/sso/client-session", reply(200, kRedeemed)}};
    script[c.path] = c.reply;
    standin_->script(script);
    StreamCapture err(2);
    EXPECT_EQ(call("vorel_signin_mint", {{"access", "tok"}}), c.answer);
    // substr(1) drops the "!" that call() puts before a rejection: "!refused" is logged as "mint:
    // refused".
    EXPECT_EQ(err.text(), "[vorel-signin] mint: " + c.answer.substr(1) + "\n");
    EXPECT_EQ(stored_token(), kOldToken);
    EXPECT_FALSE(lock_file_exists());
  }
}

TEST_F(Commands, KeyringStateReadsTheRecord) {
  EXPECT_EQ(call("vorel_signin_state"), "{\"signed_in\":false}");
  // A record exists now, but its nine-character token makes it count as signed out.
  store("too-short");
  EXPECT_EQ(call("vorel_signin_state"), "{\"signed_in\":false}");
  store();
  EXPECT_EQ(call("vorel_signin_state"), "{\"signed_in\":true}");
  EXPECT_TRUE(standin_->requests().empty());
}

TEST_F(Commands, KeyringForgetFromAnyWindowAndItsDetection) {
  store();
  auto other = std::make_shared<fwtest::FakeWindow>("vorel-battle-2", "https://play.vorel.localhost/x");
  StreamCapture err(2);
  EXPECT_EQ(call("vorel_signin_forget", json::object(), other), "true");
  EXPECT_EQ(call("vorel_signin_forget", json::object(), other), "false");
  EXPECT_EQ(err.text(), "[vorel-signin] forget: record removed\n[vorel-signin] forget: no record\n");
  // Two forgets but one logout: the second found no record and sent nothing.
  EXPECT_EQ(request_paths(), std::vector<std::string>{"/api/auth/logout"});
  EXPECT_EQ(stored_token(), std::nullopt);
  EXPECT_TRUE(other->ops().empty());
  // The stamp is left for this process's own detection.
  EXPECT_EQ(vorel::last_seen_signed_out_at.load(), 0);
  // The stamp on disk is newer than the 0 last seen, so the detection resets the main window with
  // two operations, clear and load.
  EXPECT_TRUE(vorel::check_signed_out_elsewhere(*main_, kPanel));
  EXPECT_EQ(main_->ops().size(), 2u);
}

TEST_F(Commands, KeyringForgetHereResetsOnce) {
  store();
  StreamCapture err(2);
  EXPECT_EQ(call("vorel_signin_forget_here"), "true");
  EXPECT_EQ(err.text(),
            "[vorel-signin] forget: record removed\n[vorel-signin] forget: this app clears its cookies now\n");
  EXPECT_EQ(stored_token(), std::nullopt);
  std::int64_t stamp = shared_signin::read_signed_out_at(dir());
  EXPECT_GT(stamp, 0);
  // Forget-here records its own stamp as seen. Without that, the next detection would take it for
  // a sign-out made elsewhere and clear the window again.
  EXPECT_EQ(vorel::last_seen_signed_out_at.load(), stamp);
  EXPECT_EQ(main_->ops(), (std::vector<std::string>{"clear", "load " + kPanel}));
  // The detection does not reset a second time.
  EXPECT_TRUE(vorel::check_signed_out_elsewhere(*main_, "https://app.vorel.localhost/elsewhere"));
  // The detection answers true here as well, so its answer alone does not tell whether it reset
  // the window; the unchanged count of two does.
  EXPECT_EQ(main_->ops().size(), 2u);
}

}  // namespace
