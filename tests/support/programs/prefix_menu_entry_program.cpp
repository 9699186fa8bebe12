// Stands in for the app at its start, as far as its menu entry goes: copied to
// <prefix>/bin/tidvane and started there by the prefix menu entry's tests, it
// writes the entry for the prefix it finds it runs from, as the app does.
#include "services/guardian/login_item.h"

int main() {
    tidvane::PrefixMenuEntry::keepForRunningProgram();
    return 0;
}
