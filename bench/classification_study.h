// A session at the size of a tumour-class study, for the classifier benchmarks: 128 samples (the arrays) of
// 2,000 genes in two column groups, "tumour" and "normal", with every built-in function installed.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/progress_link.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/layer.h"
#include "session/session.h"

struct BuiltinsInstalled {
    BuiltinsInstalled() { script::InstallBuiltinFunctions(); }
};

struct ClassificationStudy : BuiltinsInstalled {
    // fileName: the classifier file's name in the temporary folder.
    ClassificationStudy(std::uint32_t genes, std::uint32_t samples, const std::string& fileName) {
        session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        Run("CreateSession(" + std::to_string(genes) + ", " + std::to_string(samples) +
            ", \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session'); "
            "CreateLayer(\"expr\"); ColGroupAdd(\"tumour\"); ColGroupAdd(\"normal\"); 0");
        session::LayerData& layer =
            static_cast<session::KLayerAccess*>(session.FindVariable("expr")->Value())->GetData();
        // The first half of the samples carry a shift in every tenth gene, over deterministic noise.
        for (std::uint32_t r = 0; r < genes; ++r)
            for (std::uint32_t c = 0; c < samples; ++c) {
                const double shift = (c < samples / 2 && r % 10 == 0) ? 1.5 : 0.0;
                const double v = 8.0 + std::sin(0.013 * r) * 2 + shift +
                                 0.5 * std::sin(double(r) * 12.9898 + double(c) * 78.233);
                layer.At(r, c) = KElement(static_cast<float>(v), 0.1f);
            }
        Run("integer c; for c = 0 to " + std::to_string(samples / 2 - 1) +
            " do ColGroupSetIdx(c, \"tumour\"); for c = " + std::to_string(samples / 2) + " to " +
            std::to_string(samples - 1) + " do ColGroupSetIdx(c, \"normal\"); 0");
        file = (std::filesystem::temp_directory_path() / fileName).string();
    }
    void Run(const std::string& text) {
        script::KProgram p = session.NewProgram();
        p.SetSource(text);
        p.Run(ProgressLink());
    }
    std::string file;
    session::Session session;
};
