// With fixture_up.cpp: two libraries that need each other.
int graphFixtureUp(int n);

int graphFixtureDown(int n) { return n > 0 ? graphFixtureUp(n - 1) + 1 : 0; }
