// Linked with one subsystem's whole archive and what that subsystem links (tests/layering): the
// link succeeds only when nothing in it refers to a subsystem above it.
int main() { return 0; }
