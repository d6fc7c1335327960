// Test helpers of selections, groups and the session: a recording question target that tests install for
// their scope, a session lookup of fixed counts, and queries over chosen entries.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/question.h"
#include "query/index_set_query.h"
#include "query/kquery.h"
#include "query/query_session.h"
#include "script/core/program.h"

namespace testing_support {

// Records every question; prompts answer with the queued texts, then cancel.
struct RecordingQuestions : QuestionTarget {
    std::vector<std::pair<std::string, std::uint32_t>> asked;
    std::vector<std::pair<std::string, std::string>> prompted;
    std::vector<std::string> answers;
    int button = message_box::IdOk;

    RecordingQuestions() : previous_(SetQuestionTarget(this)) {}
    ~RecordingQuestions() override { SetQuestionTarget(previous_); }
    RecordingQuestions(const RecordingQuestions&) = delete;
    RecordingQuestions& operator=(const RecordingQuestions&) = delete;

    int Ask(const std::string& text, std::uint32_t style) override {
        asked.emplace_back(text, style);
        return button;
    }
    bool Prompt(const std::string& title, const std::string& text, std::string& value) override {
        prompted.emplace_back(title, text);
        if (answers.empty()) return false;
        value = answers.front();
        answers.erase(answers.begin());
        return true;
    }
    std::string AllAsked() const {
        std::string all;
        for (const auto& a : asked)
            all += a.first;
        return all;
    }

private:
    QuestionTarget* previous_;
};

// A session of fixed row and column counts, without variables or programs.
struct FixedLookup : QuerySession {
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    FixedLookup(std::uint32_t r, std::uint32_t c) : rows(r), columns(c) {}
    std::uint32_t EntryCount(bool r) const override { return r ? rows : columns; }
    script::VariableRecord* FindVariable(std::string_view) const override { return nullptr; }
    bool FindProgram(int, script::KProgram&) const override { return false; }
    script::KProgram NewProgram() const override { return script::KProgram(); }
};

// The query of exactly these entry numbers (counted from 0).
inline std::unique_ptr<quon::Tquery> Entries(std::vector<std::int32_t> entries) {
    return std::make_unique<KIndexSetQuery>(std::move(entries));
}
inline KQuery EntriesQuery(std::vector<std::int32_t> entries) {
    return KQuery(Entries(std::move(entries)));
}

} // namespace testing_support
