// The source of the targets that own the shared precompiled headers
// (cmake/ZdSubsystem.cmake); they build the headers and nothing else.
int main()
{
    return 0;
}
