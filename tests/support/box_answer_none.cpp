// For programs that load the shared object: its boxes read standard input, so
// there is nothing to press; tests that need boxes skip themselves.
#include "support/box_answer.h"

struct BoxAnswerer::State {};

BoxAnswerer::BoxAnswerer(std::vector<int>) : state_(nullptr) {}
BoxAnswerer::~BoxAnswerer() = default;
std::vector<ShownBox> BoxAnswerer::shown() { return {}; }
