// Helpers of the dialog kit's tests: a profile file of the test's own and a settings owner with any name.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "dialogs/dialog_setting.h"
#include "platform/profile.h"

namespace testing_support {

// Dialog settings go to a fresh profile file of this process for the test's lifetime.
class ScopedProfile {
public:
    ScopedProfile() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        file_ =
            std::filesystem::path(::testing::TempDir()) / ("dialogs-" + std::to_string(::getpid()) + "-" +
                                                           (info ? std::string(info->name()) : "x") + ".ini");
        std::filesystem::remove(file_);
        profile_ = std::make_unique<platform::Profile>(file_);
        DialogSetting::SetStore(profile_.get());
    }
    ~ScopedProfile() {
        DialogSetting::SetStore(nullptr);
        profile_.reset();
        std::filesystem::remove(file_);
    }
    platform::Profile& Get() { return *profile_; }

private:
    std::filesystem::path file_;
    std::unique_ptr<platform::Profile> profile_;
};

// A settings owner with a name chosen by the test.
class NamedSetting : public DialogSetting {
public:
    explicit NamedSetting(std::string name) : name_(std::move(name)) {}
    std::string SettingName() const override { return name_; }

private:
    std::string name_;
};

} // namespace testing_support
