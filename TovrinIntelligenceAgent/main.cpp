// The background agent. Its runtime comes with the agent executable's own work;
// until then it refuses to start rather than pretend to serve.
#include <cstdio>

int main() {
    std::fprintf(stderr, "tovrin-agent: the background agent is not available in this build\n");
    return 1;
}
