// Records every report that reaches the thread's error handler.
#ifndef ZOF_TESTS_REPORT_LOG_H
#define ZOF_TESTS_REPORT_LOG_H

#include <ostream>
#include <string>
#include <vector>

#include "TovakZofHU.h"

struct Report {
    int status;
    std::string func;
    std::string message;
    std::string module;
    int line;
    bool operator==(const Report &o) const
    {
        return status == o.status && func == o.func && message == o.message &&
               module == o.module && line == o.line;
    }
};

std::ostream &operator<<(std::ostream &os, const Report &r);

// While alive: the calling thread's handler records reports and returns the
// status, the mode is ZOF_ErrorModeParent and the status starts at 0.  The
// destructor restores the default handler, mode Leaf and status 0.
class ReportLog {
public:
    ReportLog();
    ~ReportLog();
    ReportLog(const ReportLog &) = delete;
    ReportLog &operator=(const ReportLog &) = delete;

    const std::vector<Report> &reports() const;
    void clear();
};

#endif
