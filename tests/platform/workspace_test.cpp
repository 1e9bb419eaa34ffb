// Applications found by name through desktop entries of the XDG data
// folders, then on PATH; the pictures of files.
#include "platform/Workspace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TestEnv.h"

namespace {

// Gives each test a folder tree of its own and points the XDG variables and PATH into it, so that
// results do not depend on the applications installed on the machine.
class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = vxtest::makeTempDir("ws");
    vxtest::runCommand("mkdir -p '" + dir + "home/apps' '" + dir + "data/applications' '" + dir + "bin'");
    // This folder is not made, so each lookup also meets a missing data home, and entries come
    // from data/applications alone.
    Save("XDG_DATA_HOME", dir + "home/apps/none");
    Save("XDG_DATA_DIRS", dir + "data");
    Save("PATH", dir + "bin:relative");
    Program("mailer");
    Program("viewer");
    // Program() adds the execute bits; this file goes without them, to show that being on PATH is
    // not enough.
    vxtest::writeFile(dir + "bin/plain", "not executable");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  void Save(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    // A null from getenv is kept as nullopt, which tells an unset variable from an empty one. The
    // old value is copied before setenv, which may invalidate the pointer.
    saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void Program(const std::string& name) {
    vxtest::writeFile(dir + "bin/" + name, "#!/bin/sh\n");
    ::chmod((dir + "bin/" + name).c_str(), 0755);
  }
  void Entry(const std::string& file, const std::string& text) {
    vxtest::writeFile(dir + "data/applications/" + file, text);
  }
  std::string dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(WorkspaceTest, ApplicationsByDesktopEntryThenPath) {
  // The file name differs from Name, so "Mail" has to match by Name, and the %U must not end up in
  // the path.
  Entry("org.example.Mail.desktop", "[Desktop Entry]\nType=Application\nName=Mail\nExec=mailer %U\n");
  // The quotes and the argument after them must both be dropped from the path.
  Entry("Quoted.desktop", "[Desktop Entry]\nType=Application\nName=Quoted\nExec=\"" + dir + "bin/viewer\" --x\n");
  Entry("Hidden.desktop", "[Desktop Entry]\nType=Application\nName=Hidden\nExec=mailer\nHidden=true\n");
  Entry("Gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nExec=no-such-program\n");
  Entry("Link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=http://example.org\n");
  Entry("Broken.desktop", "garbage without sections\nName=Broken\nExec=mailer\n");
  Entry("Unquoted.desktop", "[Desktop Entry]\nType=Application\nName=Unquoted\nExec=\"mailer\n");
  // Here Name does not match, so "viewer2" can be found only by the file name without its suffix.
  Entry("viewer2.desktop", "[Desktop Entry]\nType=Application\nName=Something Else\nExec=viewer\n");
  struct Case {
    const char* name;
    std::optional<std::string> path;
  };
  // "viewer" matches no entry by name and comes from PATH. "../bin/viewer" would reach a real
  // program if it were joined to the bin folder, yet it has to give nothing.
  const Case cases[] = {
      {"Mail", dir + "bin/mailer"},       {"Quoted", dir + "bin/viewer"},  {"viewer2", dir + "bin/viewer"},
      {"Hidden", std::nullopt},           {"Gone", std::nullopt},          {"Link", std::nullopt},
      {"Broken", std::nullopt},           {"Unquoted", std::nullopt},      {"viewer", dir + "bin/viewer"},
      {"plain", std::nullopt},            {"", std::nullopt},              {"../bin/viewer", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vxplat::FullPathForApplication(c.name), c.path);
  }
}

TEST_F(WorkspaceTest, PicturesOfFilesAndTheTestTable) {
  EXPECT_EQ(vxplat::PictureNameForFile(dir + "bin"), "Workspace_Folder");
  EXPECT_EQ(vxplat::PictureNameForFile(dir + "bin/viewer"), "Workspace_Application");
  EXPECT_FALSE(vxplat::PictureNameForFile(dir + "bin/plain"));
  EXPECT_FALSE(vxplat::PictureNameForFile(dir + "missing"));

  // While a table is set it answers alone: "viewer" is still on PATH and the bin folder still
  // exists, but neither is found until nullopt is passed.
  vxplat::SetWorkspaceForTests(vxplat::WorkspaceTable{{{"Mail", "/x/Mail"}}, {{"/x/Mail", "Pic"}}});
  EXPECT_EQ(vxplat::FullPathForApplication("Mail"), "/x/Mail");
  EXPECT_FALSE(vxplat::FullPathForApplication("viewer"));
  EXPECT_EQ(vxplat::PictureNameForFile("/x/Mail"), "Pic");
  EXPECT_FALSE(vxplat::PictureNameForFile(dir + "bin"));
  vxplat::SetWorkspaceForTests(std::nullopt);
  EXPECT_EQ(vxplat::FullPathForApplication("viewer"), dir + "bin/viewer");
}

TEST_F(WorkspaceTest, TheApplicationsRootAndPackages) {
  Save("VARNIX_APPLICATIONS_ROOT", dir + "Applications");
  EXPECT_EQ(vxplat::ApplicationsRoot(), dir + "Applications");
  Save("VARNIX_APPLICATIONS_ROOT", "");
  // "/Applications" has 13 characters; only this ending is compared, not what precedes it.
  EXPECT_EQ(vxplat::ApplicationsRoot().substr(vxplat::ApplicationsRoot().size() - 13), "/Applications");
  for (const char* d : {"Viewer.app", "Plain/Contents", "Bundled/Contents", ".app"})
    std::filesystem::create_directories(dir + "p/" + d);
  // An empty Info.plist is enough, as its presence counts and not its contents; Plain has the
  // Contents folder without it.
  vxtest::writeFile(dir + "p/Bundled/Contents/Info.plist", "");
  vxtest::writeFile(dir + "p/file.app", "");
  ASSERT_EQ(::symlink((dir + "p/Viewer.app").c_str(), (dir + "p/Link.app").c_str()), 0);
  struct Case {
    const char* name;
    bool package;
  };
  // A package is a real folder with either the .app suffix or Contents/Info.plist. A bare ".app",
  // a plain file with the suffix and a link to a package all fail.
  for (const Case& c : {Case{"Viewer.app", true}, Case{"Bundled", true}, Case{"Plain", false}, Case{".app", false},
                        Case{"file.app", false}, Case{"Link.app", false}, Case{"missing.app", false}})
    EXPECT_EQ(vxplat::IsFilePackageAtPath(dir + "p/" + c.name), c.package) << c.name;
  EXPECT_FALSE(vxplat::IsFilePackageAtPath(""));
}

}  // namespace
