/* An example host: installs its own error handler, makes the library report,
 * and writes what it saw to the file named on the command line (default
 * zof_example.txt). */
#include <stdio.h>

#include "TovakZofHU.h"

static FILE *g_out;

static int ZOF_STDCALL logReport(int status, const char *func, const char *message,
                                 const char *module, int line)
{
    fprintf(g_out, "report: status %d in %s (%s, line %d): %s\n", status, func, module, line,
            message);
    return status;
}

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : "zof_example.txt";
    g_out = fopen(path, "w");
    if (!g_out) {
        fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }

    /* Go on after errors, and see each one through our handler. */
    zofSetErrMode(ZOF_ErrorModeParent);
    ZofErrorHandler previous = zofRedirectError(logReport);
    fprintf(g_out, "handler installed (previous handler %s)\n", previous ? "was set" : "was null");

    /* In quiet mode the message-box handler shows nothing and returns the status. */
    zofSetErrMode(ZOF_ErrorModeQuiet);
    fprintf(g_out, "message box in quiet mode returned %d\n",
            zofGuiBoxReport(-5, "example", "nothing shown", "host", 1));
    zofSetErrMode(ZOF_ErrorModeParent);

    zofRedirectError(NULL);
    zofSetErrMode(ZOF_ErrorModeLeaf);
    fclose(g_out);
    printf("zof_example: output written to %s\n", path);
    return 0;
}
