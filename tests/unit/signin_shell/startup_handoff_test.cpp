#include "src/signin/startup_handoff.hpp"

#include <gtest/gtest.h>

#include "shared-signin/device_lock.hpp"
#include "shell_signin_fixture.hpp"
#include "src/signin/signin_shell.hpp"

namespace {

using namespace shell_signin_test;
using nlohmann::json;
using vorel::HandoffOutcome;

const std::string kStart = "https://app.vorel.localhost/app/orchid-desk-line?standalone=1&sv=1.0.0.11";

class Handoff : public PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    // The hand-off writes this process-wide value, and a test below expects it to be still 0 after
    // a run with sharing off.
    vorel::last_seen_signed_out_at = 0;
  }
  // Writes JSON directly, so a test can also store a token that the reader will not accept.
  // ASSERT_TRUE needs a function returning void, hence no result here.
  void store(const std::string& token = kOldToken) {
    auto v = vault();
    ASSERT_TRUE(shared_signin::store_shared_record(v, shared_signin::shared_record_to_json({1, "user-7", token, 5})));
  }
  // Gives nullopt both for no record and for a failed read; the EXPECT_TRUE tells them apart by
  // failing the test in the second case.
  std::optional<shared_signin::SharedRecord> stored() {
    auto v = vault();
    auto r = shared_signin::read_shared_record(v);
    EXPECT_TRUE(r);
    return r ? *r : std::nullopt;
  }
  vorel::HandoffResult run(std::string* log = nullptr) {
    auto v = vault();
    StreamCapture err(2);
    auto result = vorel::run_startup_handoff(v, kStart);
    // The text is taken while the capture still stands, since the checks after it may print to the
    // same stream.
    std::string text = err.text();
    if (log) *log = text;
    // The lock must be released on each path tested through here, whatever the outcome.
    EXPECT_FALSE(lock_file_exists());
    return result;
  }
  static json refreshed(const std::string& token = kNewToken) {
    return reply(200, json{{"token", "fresh-access"}, {"refreshToken", token}}.dump());
  }
};

TEST_F(Handoff, KeyringRecordGivesTheHandoffAddress) {
  store();
  standin_->script(
      {{"/api/auth/refresh", refreshed()}, {"/api/sso/ticket", reply(200, "{\"ticket\":\"" + kTicket + "\"}")}});
  // Taken before the run, so a renewed record must carry a time no earlier than this.
  std::int64_t before = shared_signin::now_millis();
  std::string log;
  auto result = run(&log);
  EXPECT_EQ(result.outcome, std::nullopt);
  // An empty outcome means success. The path and query of the start address travel in next,
  // percent-encoded: "?" becomes %3F, "=" %3D and "&" %26. Its origin is dropped in favour of the
  // one the client talks to.
  EXPECT_EQ(result.first_address, standin_->origin() + "/api/sso/session?ticket=" + kTicket +
                                      "&next=%2Fapp%2Forchid-desk-line%3Fstandalone%3D1%26sv%3D1.0.0.11");
  EXPECT_EQ(log, "[vorel-signin] start: shared session \u2192 ticket hand-off\n");

  auto seen = standin_->requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/api/auth/refresh");
  // The renewal proves itself by the old refresh token in its body alone. The ticket call then
  // uses the access token from the renewal's answer.
  EXPECT_EQ(seen[0].body, "{\"refreshToken\":\"" + kOldToken + "\"}");
  EXPECT_EQ(seen[0].header("Authorization"), std::nullopt);
  EXPECT_EQ(seen[1].path, "/api/sso/ticket");
  EXPECT_EQ(seen[1].header("Authorization"), "Bearer fresh-access");

  auto record = stored();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->user_id, "user-7");
  EXPECT_EQ(record->refresh_token, kNewToken);
  EXPECT_GE(record->updated_at, before);
}

TEST_F(Handoff, KeyringRefreshOutcomes) {
  struct Case {
    const char* name;
    json refresh;
    HandoffOutcome outcome;
    std::optional<std::string> token_after;  // nullopt: record deleted
  };
  // Only 401 and 403 delete the record. Other statuses, and 200 answers without a usable access
  // token, count as Offline and keep the old token for a later start. An unacceptable new refresh
  // token gives NoVault, since it cannot be saved, and the old record stays as well.
  const Case cases[] = {
      {"401", reply(401, ""), HandoffOutcome::Refused, std::nullopt},
      {"403", reply(403, ""), HandoffOutcome::Refused, std::nullopt},
      {"500", reply(500, ""), HandoffOutcome::Offline, kOldToken},
      {"404", reply(404, ""), HandoffOutcome::Offline, kOldToken},
      {"not json", reply(200, "<html>"), HandoffOutcome::Offline, kOldToken},
      {"no token", reply(200, json{{"refreshToken", kNewToken}}.dump()), HandoffOutcome::Offline, kOldToken},
      {"token not text", reply(200, json{{"token", 1}, {"refreshToken", kNewToken}}.dump()), HandoffOutcome::Offline,
       kOldToken},
      {"array", reply(200, "[]"), HandoffOutcome::Offline, kOldToken},
      {"short refresh token", refreshed("short"), HandoffOutcome::NoVault, kOldToken},
      {"bad refresh token chars", refreshed("has a blank in it 0123"), HandoffOutcome::NoVault, kOldToken},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Stored anew for each case, because a refused case deletes the record.
    store();
    standin_->forget_requests();
    standin_->script({{"/api/auth/refresh", c.refresh}});
    std::string log;
    auto result = run(&log);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.first_address, kStart);
    EXPECT_EQ(log, "[vorel-signin] start: own sign-in (" + std::string(vorel::handoff_outcome_word(c.outcome)) + ")\n");
    // No ticket is asked for once the renewal has failed.
    EXPECT_EQ(request_paths(), std::vector<std::string>{"/api/auth/refresh"});
    auto record = stored();
    EXPECT_EQ(record ? std::optional(record->refresh_token) : std::nullopt, c.token_after);
  }
}

TEST_F(Handoff, KeyringTicketOutcomes) {
  struct Case {
    const char* name;
    json ticket;
    HandoffOutcome outcome;
    bool kept;  // the renewed record stays
  };
  // The renewed record is saved before the ticket call. So after a 502 the store holds kNewToken,
  // not kOldToken, and a refusal deletes that renewed record. A ticket of three characters is
  // treated like a failed answer.
  const Case cases[] = {
      {"403", reply(403, ""), HandoffOutcome::Refused, false},
      {"401", reply(401, ""), HandoffOutcome::Refused, false},
      {"502", reply(502, ""), HandoffOutcome::Offline, true},
      {"short ticket", reply(200, "{\"ticket\":\"abc\"}"), HandoffOutcome::Offline, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store();
    standin_->forget_requests();
    standin_->script({{"/api/auth/refresh", refreshed()}, {"/api/sso/ticket", c.ticket}});
    auto result = run();
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.first_address, kStart);
    EXPECT_EQ(request_paths(), (std::vector<std::string>{"/api/auth/refresh", "/api/sso/ticket"}));
    auto record = stored();
    EXPECT_EQ(record ? std::optional(record->refresh_token) : std::nullopt,
              c.kept ? std::optional(kNewToken) : std::nullopt);
  }
}

TEST_F(Handoff, KeyringNoRecordMakesNoCall) {
  auto result = run();
  EXPECT_EQ(result.outcome, HandoffOutcome::NoRecord);
  EXPECT_TRUE(standin_->requests().empty());
}

TEST_F(Handoff, KeyringInvalidRecordCountsAsNone) {
  // The write itself succeeds; it is the reading that rejects the short token, before any request
  // is made.
  store("short");
  EXPECT_EQ(run().outcome, HandoffOutcome::NoRecord);
  EXPECT_TRUE(standin_->requests().empty());
}

TEST_F(Handoff, UnusableStoreGivesNoVaultWithoutCalls) {
  auto v = broken_store_maker()(dir());
  StreamCapture err(2);
  // Called directly rather than through run(), which would use the fixture's working vault.
  auto result = vorel::run_startup_handoff(v, kStart);
  EXPECT_EQ(err.text(), "[vorel-signin] start: own sign-in (no-vault)\n");
  EXPECT_EQ(result.outcome, HandoffOutcome::NoVault);
  EXPECT_TRUE(standin_->requests().empty());
}

// The broken store would give NoVault if it were opened, so Busy proves that the lock is tried
// first. The stamp is read earlier still: 1234 is seen although the lock was never obtained.
TEST_F(Handoff, HeldLockGivesBusyButTheStampIsSeen) {
  write_stamp("1234\n");
  hold_lock();
  auto v = broken_store_maker()(dir());  // never reached
  StreamCapture err(2);
  auto result = vorel::run_startup_handoff(v, kStart);
  EXPECT_EQ(err.text(), "[vorel-signin] start: own sign-in (busy)\n");
  EXPECT_EQ(result.outcome, HandoffOutcome::Busy);
  EXPECT_EQ(result.first_address, kStart);
  EXPECT_EQ(vorel::last_seen_signed_out_at.load(), 1234);
  EXPECT_TRUE(lock_file_exists());  // the other holder's file is left alone
}

TEST_F(Handoff, StampBeforeStartReplacesTheSeenValue) {
  write_stamp("-20\n");
  // A start assigns the stamp instead of keeping the larger value, so 99 becomes -20. The running
  // check differs: it ignores a stamp below the seen one.
  vorel::last_seen_signed_out_at = 99;
  auto v = broken_store_maker()(dir());
  StreamCapture err(2);
  (void)vorel::run_startup_handoff(v, kStart);
  EXPECT_EQ(vorel::last_seen_signed_out_at.load(), -20);
}

TEST_F(Handoff, SharingOffLogsOnlyThat) {
  // Blanks around the 0 are ignored. With sharing off the start returns before the stamp and the
  // lock: 555 is not taken over, and the held lock does not turn the log line into busy.
  env_.set("VOREL_SHARED_SIGNIN", " 0 ");
  write_stamp("555\n");
  hold_lock();
  StreamCapture err(2);
  EXPECT_EQ(vorel::startup_signin_handoff(kStart), kStart);
  EXPECT_EQ(err.text(), "[vorel-signin] start: off\n");
  EXPECT_EQ(vorel::last_seen_signed_out_at.load(), 0);
}

}  // namespace
