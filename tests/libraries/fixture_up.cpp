// With fixture_down.cpp: two libraries that need each other.
int graphFixtureDown(int n);

int graphFixtureUp(int n) { return n > 0 ? graphFixtureDown(n - 1) : 0; }
