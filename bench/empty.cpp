// The start-up floor: a C++ program that does nothing, built and linked the
// default way. Its time is what loading any dynamically linked program costs;
// what specrow takes beyond it on a small set is its own start-up and work.
int main() { return 0; }
