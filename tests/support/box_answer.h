// Answers the message boxes the library shows during a test, and records them.
#ifndef ZOF_TESTS_BOX_ANSWER_H
#define ZOF_TESTS_BOX_ANSWER_H

#include <string>
#include <vector>

struct ShownBox {
    std::string text;
    std::string caption;
    unsigned buttons; // 0 OK, 1 OK/Cancel, 4 Yes/No
};

enum { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

class BoxAnswerer {
public:
    // Answers the boxes in order with these button ids (1 OK, 2 Cancel,
    // 6 Yes, 7 No); boxes beyond the list get the last answer.
    explicit BoxAnswerer(std::vector<int> answers);
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer &) = delete;
    BoxAnswerer &operator=(const BoxAnswerer &) = delete;

    // The boxes shown so far, in order.
    std::vector<ShownBox> shown();

    struct State;

private:
    State *state_;
};

#endif
