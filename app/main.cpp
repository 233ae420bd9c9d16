// Until the application shell exists the program prints its version line and exits.
#include "platform/Version.h"

#include <cstdio>

int main()
{
    std::printf("%s %s\n", TOLMIR_PRODUCT_NAME, TOLMIR_PRODUCT_VERSION);
    return 0;
}
