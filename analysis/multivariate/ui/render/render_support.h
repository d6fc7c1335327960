// What the pictures of the multivariate windows share: a widget drawn into a PNG file, a script run on the
// pictures' session, and the session of genes by arrays that a function fills.
#pragma once

#include <QApplication>
#include <QDir>
#include <QString>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include "foundation/progress_link.h"
#include "script/core/program.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"

namespace render_support {

// The pictures that could not be written.
inline int& Failures() {
    static int failures = 0;
    return failures;
}

// The folder the pictures go to (the first argument, else "pictures"), made, with the script functions
// installed for the pictures' session.
inline QString StartPictures(int argc, char** argv) {
    const QString folder = argc > 1 ? argv[1] : "pictures";
    QDir().mkpath(folder);
    script::InstallBuiltinFunctions();
    return folder;
}

inline void Save(QWidget& w, const QString& file) {
    w.show();
    QApplication::processEvents();
    if (!w.grab().save(file)) {
        std::fprintf(stderr, "could not write %s\n", file.toLocal8Bit().constData());
        ++Failures();
    }
}

// False, with the reason on the error stream, when the script does not compile or fails.
inline bool RunText(session::Session& session, const std::string& text) {
    try {
        script::KProgram p = session.NewProgram();
        if (!p.SetSource(text)) return false;
        p.Run(ProgressLink());
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
}

// A session of `genes` by `arrays` with the complete set and the layer "expr" whose cell (r, c), from 0,
// holds value(r, c) with an error of 0.
inline bool MakeSession(session::Session& session, int genes, int arrays,
                        const std::function<double(int, int)>& value) {
    session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    std::ostringstream s;
    s << "CreateSession(" << genes << ", " << arrays << ", \"Gene\", \"Array\");\n"
      << "MakeCompleteSet('Complete set', 'Tarvex Session');\nCreateLayer(\"expr\");\n";
    for (int r = 0; r < genes; ++r) {
        s << "SetRow(LayerByName(\"expr\"), " << r + 1 << ", MakeVector(";
        for (int c = 0; c < arrays; ++c) s << (c ? ", " : "") << value(r, c) << ", 0";
        s << "));\n";
    }
    s << "0";
    return RunText(session, s.str());
}

} // namespace render_support
