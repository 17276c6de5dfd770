/*
 * Collects reports in a per-thread list, which the plain callback can reach without an object.
 * ReportLog only installs the callback and clears the list, so two logs alive on one thread share
 * it, and destroying either stops recording for both.
 */
#include "support/common/report_log.h"

namespace {
thread_local std::vector<Report> t_reports;

int ZOF_STDCALL recordReport(int status, const char *func, const char *message,
                             const char *module, int line)
{
    // A std::string cannot be built from a null pointer, so null texts are recorded as "(null)".
    t_reports.push_back({status, func ? func : "(null)", message ? message : "(null)",
                         module ? module : "(null)", line});
    return status;
}
} // namespace

std::ostream &operator<<(std::ostream &os, const Report &r)
{
    return os << "{" << r.status << ", \"" << r.func << "\", \"" << r.message << "\", \""
              << r.module << "\", " << r.line << "}";
}

ReportLog::ReportLog()
{
    t_reports.clear();
    zofRedirectError(recordReport);
    zofSetErrMode(ZOF_ErrorModeParent);
    zofSetErrStatus(0);
}

ReportLog::~ReportLog()
{
    zofRedirectError(nullptr);
    zofSetErrMode(ZOF_ErrorModeLeaf);
    zofSetErrStatus(0);
    t_reports.clear();
}

const std::vector<Report> &ReportLog::reports() const { return t_reports; }

void ReportLog::clear() { t_reports.clear(); }
