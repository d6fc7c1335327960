// The internet functions: URLs fetched into strings and files, and the FtpSession type with its FTP
// functions.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/internet.h"
#include "script/core/function_table.h"
#include "script/core/type_templates.h"
#include "script/runtime/runtime_function.h"

// One FtpSession value: at most one open FTP connection.
struct Tvql_internal_ftp {
    // Printed for the value; never filled.
    std::string text;
    std::unique_ptr<platform::FtpConnection> connection;
};

// Which download percentages are shown: d = size / 100 + 1 bytes make a percent; a file under 1,000,000
// bytes shows each percent once, a larger one after every block. Without a known size nothing is shown.
class FtpPercentReport {
public:
    explicit FtpPercentReport(std::int64_t size);
    // The percentage to show after `done` bytes, or -1 for none.
    int After(std::int64_t done);

private:
    std::int64_t unit_ = 0;
    int step_ = 0;
    std::int64_t last_ = 0;
};

namespace script {

class KFtpConnect : public KConcreteNoCopyType<Tvql_internal_ftp> {
public:
    const char* TypeName() const override { return "FtpSession"; }
    void ResetValue(void**) const override {}
    std::size_t CopySized(const void*, void**) const override { return 0; }
    std::ostream& PrintValue(std::ostream& os, const void* value) const override;
};

void RegisterFtpType();

// "UrlGet" to "FtpGetCurrDir", after the whole-line "FileRead" in the object functions.
void RegisterInternetFunctions(FunctionTable& table, const TrustCheck& trust);

} // namespace script
