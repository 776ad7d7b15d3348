// A later launch of the program, as main will start it: exits 0 when a running
// instance took its URLs, 3 when it would go on as the instance itself.
#include "native/shim/url_handler.h"

int main(int argc, char** argv) {
  return native::hand_off_url_arguments(argc, argv) ? 0 : 3;
}
