// The files the front end stages beside its outputs and puts in place.
#include "tools/scan/OutputFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/FileReplace.h"
#include "platform/RunRecord.h"
#include "tests/support/TestEnv.h"

namespace {

std::string listing(const std::string& dir) {
  std::string left;
  vxtest::runCommand("ls -A '" + dir + "'", &left);
  return left;
}

// A file is staged under a short name in a folder of the run's beside its
// target, whatever the target's name; the folder goes with the last use.
TEST(OutputFiles, FilesAreStagedInARecordedFolderBesideTheirTarget) {
  const std::string dir = vxtest::makeTempDir("staged");
  const std::string target = dir + std::string(251, 'n') + ".tif";
  std::string folder;
  {
    vxscan::StagedFile staged;
    std::string error;
    ASSERT_TRUE(staged.create(target, ".tif", &error)) << error;
    folder = vxplat::FolderOf(staged.path());
    long pid = 0;
    EXPECT_TRUE(vxplat::RunFolderName(vxplat::NameOf(folder).c_str(), ".~vxscan-", &pid)) << folder;
    EXPECT_EQ(pid, static_cast<long>(getpid()));
    EXPECT_EQ(vxplat::FolderOf(folder) + "/", dir);
    EXPECT_LT(vxplat::NameOf(staged.path()).size(), 16u);
    EXPECT_EQ(vxtest::readFile(folder + "/" + vxplat::kRunRecordName), vxplat::RunRecordText(vxplat::ThisRun()));
    // A file staged for the staged file goes in the same folder.
    EXPECT_EQ(vxplat::FolderOf(vxscan::StagingName(staged.path(), ".partial", &error)), folder);
    ASSERT_TRUE(staged.publish(&error)) << error;
    EXPECT_EQ(vxtest::readFile(target), "");
  }
  EXPECT_EQ(listing(dir), vxplat::NameOf(target) + "\n");
}

// Files put in place together: each target is checked before the first is
// replaced; a failure part-way names what was written and what was not.
TEST(OutputFiles, PublishingAllSaysWhatWasWritten) {
  const std::string dir = vxtest::makeTempDir("publish");
  std::string error;
  auto stage = [&](std::vector<std::unique_ptr<vxscan::StagedFile>>* files, const std::string& content) {
    const std::string names[] = {"a.tif", "b.tif", "c.json"};
    for (const std::string& n : names) {
      files->push_back(std::make_unique<vxscan::StagedFile>());
      ASSERT_TRUE(files->back()->create(dir + n, ".tif", &error)) << error;
      vxtest::writeFile(files->back()->path(), content);
    }
  };
  auto pointers = [](const std::vector<std::unique_ptr<vxscan::StagedFile>>& files) {
    std::vector<vxscan::StagedFile*> p;
    for (const auto& f : files) p.push_back(f.get());
    return p;
  };
  {
    // The second target became a folder: nothing is written.
    std::vector<std::unique_ptr<vxscan::StagedFile>> files;
    stage(&files, "new");
    ASSERT_EQ(mkdir((dir + "b.tif").c_str(), 0755), 0);
    EXPECT_FALSE(vxscan::PublishAll(pointers(files), &error));
    EXPECT_EQ(error, "cannot write " + dir + "b.tif: it is a folder, not a regular file; no file was written");
    EXPECT_EQ(listing(dir).find("a.tif"), std::string::npos);
    ASSERT_EQ(rmdir((dir + "b.tif").c_str()), 0);
  }
  {
    // The second file cannot be put in place once the first is.
    std::vector<std::unique_ptr<vxscan::StagedFile>> files;
    stage(&files, "new");
    ASSERT_EQ(unlink(files[1]->path().c_str()), 0);
    EXPECT_FALSE(vxscan::PublishAll(pointers(files), &error));
    EXPECT_NE(error.find("cannot write " + dir + "b.tif: "), std::string::npos) << error;
    EXPECT_NE(error.find("; written before it: " + dir + "a.tif; not written: " + dir + "c.json"), std::string::npos)
        << error;
    EXPECT_EQ(vxtest::readFile(dir + "a.tif"), "new");
  }
  EXPECT_EQ(listing(dir), "a.tif\n");
}

TEST(OutputFiles, ANameLongerThanTheFolderTakesIsSaid) {
  const std::string dir = vxtest::makeTempDir("names");
  std::string error;
  EXPECT_TRUE(vxscan::NameFits(dir + std::string(255, 'x'), "-o x", &error));
  EXPECT_FALSE(vxscan::NameFits(dir + std::string(256, 'x'), "-o x", &error));
  EXPECT_EQ(error, "-o x: its name is 256 bytes long, and a file name there holds at most 255 bytes; give a shorter name");
}

}  // namespace
