// The four entry points of the native shim. Plain C strings, byte buffers and
// booleans only, so that callers need nothing of the platform behind them.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Starts receiving "varnok" URLs handed over by later launches of the program
// (a per-user Unix socket); each one goes to varnok_receive_url. Call once.
void varnok_install_url_handler(void);

// Puts the text on the window's clipboard. Needs the window system (SDL video).
void varnok_copy_url(const char* text);

// The remembered session in the user's Secret Service. Actions: "save",
// "forget", "available", anything else reads. The reply is malloc'ed and owned
// by the caller (release with free); none when no Secret Service can be reached.
char* varnok_saved_session(const char* action, const char* value);

// False for an empty buffer or bytes that are not a PDF. Otherwise the PDF
// becomes the pending print request that the window shows as its print dialog,
// and the answer is true (also when the user cancels there).
bool varnok_print_pdf(const uint8_t* bytes, size_t length);

#ifdef __cplusplus
}
#endif
