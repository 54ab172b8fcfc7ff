// The login page's commands: which one an address carries, and the game address it hands on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/LoginFrm.h"

namespace {

using Command = LoginFrm::Command;

struct Row {
  const char* name;
  std::string url;
  Command command;
  std::string game;  // what "app://loadgame" would hand on
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }

class LoginCommands : public ::testing::TestWithParam<Row> {};

TEST_P(LoginCommands, CommandAndGameAddress) {
  const Row& r = GetParam();
  EXPECT_EQ(LoginFrm::CommandOf(r.url), r.command);
  EXPECT_EQ(LoginFrm::GameAddressOf(r.url), r.game);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoginCommands,
    ::testing::Values(
        Row{"PlainPage", "http://portal/games/talmar2/dlq/", Command::None, ""},
        Row{"LoadGame", "app://loadgame|http://g.example/play/1", Command::LoadGame,
            "http://g.example/play/1"},
        Row{"LoadGameWithTrailingPiece", "app://loadgame|http://g.example/1|more|x",
            Command::LoadGame, "http://g.example/1"},
        Row{"LoadGameHttps", "app://loadgame|https://g.example/1?user=a", Command::LoadGame,
            "https://g.example/1?user=a"},
        Row{"LoadGameWithoutBar", "app://loadgame", Command::LoadGame, ""},
        Row{"LoadGameEmptyAddress", "app://loadgame||", Command::LoadGame, ""},
        Row{"LoadGameScriptAddress", "app://loadgame|javascript:alert(1)", Command::LoadGame, ""},
        Row{"LoadGameFileAddress", "app://loadgame|file:///etc/passwd", Command::LoadGame, ""},
        Row{"LoadGameBareScheme", "app://loadgame|http://", Command::LoadGame, ""},
        Row{"MinimizeWithMoreText", "app://minimize?x=1", Command::Minimize, ""},
        Row{"CommandInsideAnAddress", "http://portal/go?to=app://minimize", Command::Minimize,
            ""},
        Row{"ExitBeforeLoad", "app://loadgame|http://g/1|app://exitgame", Command::ExitGame,
            "http://g/1"},
        Row{"CaseSensitive", "APP://LOADGAME|http://g/1", Command::None, "http://g/1"},
        Row{"MinimizeBeforeLoad", "app://loadgame|http://g/app://minimize", Command::Minimize,
            "http://g/app://minimize"}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });


// Whose top documents may give commands: the login page's origin, compared as browsers compare
// origins.
struct OriginRow {
  const char* name;
  std::string topDocument;
  std::string origin;
  bool allowed;
};

void PrintTo(const OriginRow& r, std::ostream* os) { *os << r.name; }

class CommandOrigins : public ::testing::TestWithParam<OriginRow> {};

TEST_P(CommandOrigins, OnlyTheLoginPagesOrigin) {
  const OriginRow& r = GetParam();
  ::setenv("CLIENT_BASE_URL", "https://Portal.test:8443", 1);
  EXPECT_EQ(LoginFrm::OriginOf(r.topDocument), r.origin);
  EXPECT_EQ(LoginFrm::CommandsAllowedFrom(r.topDocument), r.allowed);
  ::unsetenv("CLIENT_BASE_URL");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandOrigins,
    ::testing::Values(
        OriginRow{"LoginPage", "https://portal.test:8443/games/talmar2/dlq/",
                  "https://portal.test:8443", true},
        OriginRow{"OtherPageOfTheSite", "HTTPS://PORTAL.test:8443/x?y#z",
                  "https://portal.test:8443", true},
        OriginRow{"SchemesOwnPortLeftOut", "https://portal.test:443/", "https://portal.test",
                  false},
        OriginRow{"OtherScheme", "http://portal.test:8443/", "http://portal.test:8443", false},
        OriginRow{"OtherHost", "https://sso.example.net/login", "https://sso.example.net", false},
        OriginRow{"HostAsPrefix", "https://portal.test.evil.example:8443/",
                  "https://portal.test.evil.example:8443", false},
        OriginRow{"Credentials", "https://portal.test:8443@evil.example/", "https://evil.example",
                  false},
        OriginRow{"NoDocumentYet", "", "", false},
        OriginRow{"BlankPage", "about:blank", "", false},
        OriginRow{"DataPage", "data:text/html,x", "", false}),
    [](const ::testing::TestParamInfo<OriginRow>& info) { return std::string(info.param.name); });

}  // namespace
