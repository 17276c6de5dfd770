// Test hooks of the POSIX platform layer.
#ifndef ZOF_PLATFORM_POSIX_HOOKS_H
#define ZOF_PLATFORM_POSIX_HOOKS_H

// Answers message boxes in place of standard input (null: read stdin).
typedef int (*PlatBoxResponder)(const char *text, const char *caption, unsigned type);
void platSetBoxResponder(PlatBoxResponder responder);

#endif
