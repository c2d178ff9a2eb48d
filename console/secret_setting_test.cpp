// No message holds a connection string's secrets (its password and
// sslpassword), in any form libpq takes them: where the system tells of a
// database it cannot use (rt::Connect's error, the document store's error
// info when LABDOCS_DATABASE names the server, the console's messages on
// --database) and where it names one it uses (the console's status line).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/testing/console_run.h"
#include "labdoc/api.h"
#include "runtime/data/session.h"
#include "runtime/data/testing/test_database.h"
#include "runtime/ole/error_info.h"
#include "runtime/platform/ansi_test_folder.h"
#include "runtime/platform/testing/test_support.h"
#ifdef LABDOCS_TESTS_HAVE_POSTGRES
#include "runtime/data/postgres/testing/test_server.h"
#endif

namespace console {
namespace {

// The document store loaded by name, as a host loads it, without a
// session: it connects to what LABDOCS_DATABASE names.
class Store {
 public:
  Store() : library_(LoadLibraryA(labdocs::kDocStoreLibrary)), api_(labdocs::ResolveDocStoreApi(library_)) {}
  ~Store() {
    if (library_ != nullptr) FreeLibrary(library_);
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  bool Loaded() const { return api_.HasRequired(); }

  // What InitLabDoc and GetLabDoc of a document say on the setting: their
  // error info, which GetLabDoc must have, as it cannot reach the database.
  std::string Said(const std::string& setting, const std::string& ansi_cache) {
    const rt::testing::ScopedEnv variable("LABDOCS_DATABASE", setting);
    std::vector<char> cache(labdocs::kCacheDirBufferSize, '\0');
    ansi_cache.copy(cache.data(), cache.size() - 1);
    std::int32_t reserved = 0;
    if (FAILED(api_.InitLabDoc(cache.data(), &reserved))) return "InitLabDoc: " + rt::TakeErrorInfo();
    std::vector<char> path(labdocs::kFilePathBufferSize, '\0');
    char* buffer = path.data();
    std::uint8_t ok = 0;
    EXPECT_TRUE(FAILED(api_.GetLabDoc(1, &buffer, &ok)));
    const std::string said = "GetLabDoc: " + rt::TakeErrorInfo();
    api_.FreeLabDoc();
    return said;
  }

 private:
  HMODULE library_;
  labdocs::DocStoreApi api_;
};

TEST(SecretSettingTest, NoMessageHoldsAPasswordInAnyFormOrPlace) {
#ifndef LABDOCS_CONSOLE_HAS_LABDOC
  GTEST_SKIP() << "the document store is not part of this build";
#endif
  if (rt::testing::EngineUnderTest() == rt::Engine::Postgres)
    GTEST_SKIP() << "the settings are the test's own, whatever the run's engine";
  struct Case {
    const char* what;
    std::string setting;
    const char* secret;
    const char* shown;  // what the store's message shows of the setting
  };
  std::vector<Case> cases = {
      {"key=value, password", "host=127.0.0.1 port=1 user=lab dbname=labdocs password=Geheim-7731", "Geheim-7731",
       "host=127.0.0.1"},
      {"key=value, a quoted password", "host=127.0.0.1 port=1 dbname=labdocs password='Geheim 7731'", "Geheim 7731",
       "host=127.0.0.1"},
      {"key=value, sslpassword", "host=127.0.0.1 port=1 dbname=labdocs sslmode=require sslpassword=Geheim-7731",
       "Geheim-7731", "sslmode=require"},
      {"a URI's user information", "postgresql://lab:Geheim-7731@127.0.0.1:1/labdocs", "Geheim-7731", "user=lab"},
      {"a URI's query", "postgres://lab@127.0.0.1:1/labdocs?password=Geheim-7731", "Geheim-7731", "dbname=labdocs"},
      {"a URI's query, sslpassword", "postgresql://127.0.0.1:1/labdocs?sslmode=prefer&sslpassword=Geheim-7731",
       "Geheim-7731", "port=1"},
      {"a URI libpq cannot read", "postgresql://lab:Geheim-7731@[::1/labdocs", "Geheim-7731",
       "(a connection string that cannot be read)"},
      {"a URI with a broken escape", "postgresql://lab:Geheim%zz7731@127.0.0.1:1/labdocs", "Geheim%zz7731",
       "(a connection string that cannot be read)"},
      {"key=value with an open quote", "host=127.0.0.1 password='Geheim-7731", "Geheim-7731",
       "(a connection string that cannot be read)"},
  };
#ifdef LABDOCS_TESTS_HAVE_POSTGRES
  // The tests' server answers that there is no such database, quoting its
  // name, which holds the password.
  cases.push_back({"the server's reason quoting the setting",
                   rt::postgres::testing::ServerConnectionString() + " dbname=labdocs_Geheim-7731 password=Geheim-7731",
                   "Geheim-7731", "dbname=labdocs_***"});
#endif
  Store store;
  ASSERT_TRUE(store.Loaded()) << "LAB_DOC cannot be loaded by name";
  const rt::testing::AnsiTestFolder cache;
  for (const auto& c : cases) {
    try {
      rt::Connect(c.setting, rt::OpenMode::OpenExisting);
      ADD_FAILURE() << c.what << ": connected";
    } catch (const rt::EDatabaseError& error) {
      EXPECT_EQ(std::string(error.what()).find(c.secret), std::string::npos)
          << c.what << ", rt::Connect: " << error.what();
    }
    const std::string said = store.Said(c.setting, cache.Ansi());
    EXPECT_EQ(said.find(c.secret), std::string::npos) << c.what << ", the store: " << said;
#ifdef LABDOCS_TESTS_HAVE_POSTGRES
    // Where the client is there to read the setting.
    EXPECT_NE(said.find(c.shown), std::string::npos) << c.what << ", the store: " << said;
#endif

    const testing::TempFolder folder;
    const testing::ConsoleRun run = testing::RunConsole(folder.Home(), "tree\n", {"--database", c.setting});
    EXPECT_EQ(run.exit_code, 3) << c.what;
    EXPECT_EQ((run.out + run.err).find(c.secret), std::string::npos) << c.what << ", the console: " << run.err;
  }

  // What --database does not take for a connection string is not repeated.
  const testing::TempFolder folder;
  const testing::ConsoleRun usage =
      testing::RunConsole(folder.Home(), "tree\n", {"--database", "postgresql:/lab:Geheim-7731@127.0.0.1/labdocs"});
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_EQ(usage.err.find("Geheim"), std::string::npos) << usage.err;

#ifdef LABDOCS_TESTS_HAVE_POSTGRES
  // The tests' server, verified, in a schema without the system's tables:
  // the store refuses it naming it, and the console, which makes the
  // tables with the owner's login, names it and how it reaches it as it
  // starts.
  const rt::testing::TestDatabase server(rt::Engine::Postgres, {}, rt::testing::TestDatabase::Tables::None);
  const std::string setting = server.SettingAs(rt::testing::kOwnerLogin) + " host=127.0.0.1 sslmode=verify-full" +
                              rt::postgres::testing::AuthorityOption() +
                              " password=Geheim-7731 sslpassword=Geheim-7731";
  const std::string said = store.Said(setting, cache.Ansi());
  EXPECT_NE(said.find("holds no tables"), std::string::npos) << said;
  EXPECT_EQ(said.find("Geheim"), std::string::npos) << said;
  const testing::TempFolder home;
  const testing::ConsoleRun run = testing::RunConsole(home.Home(), "tree\n", {"--database", setting, "--empty"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find(u8"数据库: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(u8"(已加密, 服务器已验证)"), std::string::npos) << run.err;
  EXPECT_EQ((run.out + run.err).find("Geheim"), std::string::npos) << run.err;
#endif
}

}  // namespace
}  // namespace console
