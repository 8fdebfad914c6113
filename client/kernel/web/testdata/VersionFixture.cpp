// A program that only carries a version block, for the version check's tests.
int main()
{
    return 0;
}
