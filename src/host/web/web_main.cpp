// The page's program: the run its URL asks for (host/web/web_run.hpp).
#include "host/web/web_run.hpp"

int main() { return korvalix::finishPage(korvalix::runPage); }
