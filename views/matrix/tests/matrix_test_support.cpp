/*
 * Points the Config folder at a temporary directory before the first test runs.
 */
#include "views/matrix/tests/matrix_test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/folders.h"

namespace {

struct OwnSettings : testing::Environment {
    QTemporaryDir folder;
    void SetUp() override {
        // QTemporaryDir's path() has no trailing slash.
        platform::SetFolder(platform::Folder::Config, folder.path().toStdString() + "/");
    }
};
// GoogleTest owns and deletes the environment.
testing::Environment* const kOwnSettings = testing::AddGlobalTestEnvironment(new OwnSettings);

} // namespace
