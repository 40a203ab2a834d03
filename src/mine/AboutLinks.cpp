/*
 * Keeps one process-wide AboutLinks in a function-local static: current copies it, install
 * replaces it, reset restores the defaults.
 */
#include "mine/AboutLinks.h"

namespace {
AboutLinks& installed() {
    static AboutLinks links;
    return links;
}
} // namespace

AboutLinks AboutLinks::current() {
    return installed();
}

void AboutLinks::install(const AboutLinks& links) {
    installed() = links;
}

void AboutLinks::reset() {
    installed() = AboutLinks{};
}
