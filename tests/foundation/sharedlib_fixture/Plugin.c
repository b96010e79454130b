/* A plug-in that calls into a library it needs (Dependency.c). */
int vantile_fixture_dependency_twice(int value);

int vantile_fixture_plugin_answer(void)
{
    return vantile_fixture_dependency_twice(21);
}
