// The application. Its window and composition root come with the application
// shell; until then it says so instead of opening a placeholder window.
#include <cstdio>

int main() {
    std::fprintf(stderr, "tovrin: the application window is not available in this build yet\n");
    return 1;
}
