// Tests that start from a merged file imported as the frame imports it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "import/experiment_design.h"
#include "import/format.h"
#include "import/xml_text.h"
#include "script/core/program_builder.h"
#include "session/session.h"
#include "session/tests/session_script_support.h"

namespace testing_support {

// A merged file as an export gives it: a byte-order mark, quoted titles, a line of column descriptions,
// Windows line ends and a gap in the values. Five genes, four arrays.
inline constexpr char kExportedMerged[] = "\xEF\xBB\xBF"
                                          "\"Probe\"\t\"Array 1\"\t\"Array 2\"\t\"Array 3\"\t\"Array 4\"\r\n"
                                          "\"Tissue\"\t\"liver\"\t\"liver\"\t\"kidney\"\t\"kidney\"\r\n"
                                          "p1\t1.5\t2.25\t8\t-3\r\n"
                                          "p2\t4\t\t5.5\t7\r\n"
                                          "p3\t-2\t0.5\t3\t12\r\n"
                                          "p4\t9\t6.75\t-1.25\t2\r\n"
                                          "p5\t3.5\t3\t4\t0\r\n";

// One import command run in a session of none, its undo step cleared: the point dynamic calculation
// starts from once the caller ends the static phase.
inline void ImportMergedAsTheFrameDoes(session::Session& s, const std::filesystem::path& data) {
    import::Format format;
    format.Name = "Export";
    format.FileType = import::FileKind::Merged;
    format.SkipLine = 2;
    format.MergedFieldCounter = 1;
    format.ReadGeneTitle = true;
    format.ReadArrayTitle = true;
    format.ReadGeneKey = 0;
    import::ExperimentDesign design;
    design.Name = "Export";
    design.Format = import::WriteXmlText(format);
    design.Filename = data.string();
    script::KProgram import = s.NewProgram();
    {
        script::ProgramBuilder builder(import);
        builder.PushFunction("ImportString");
        builder.PushString(import::WriteXmlText(design));
        ASSERT_TRUE(builder.Finish());
    }
    ASSERT_TRUE(s.InsertProgram(import));
    session_script::Recalculate(s);
    ASSERT_EQ(s.RowCount(), 5);
    ASSERT_EQ(s.ColumnCount(), 4);
    s.Clear();
}

} // namespace testing_support
