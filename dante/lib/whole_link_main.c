/* Links every module of the library (see CMakeLists.txt); runs nothing. */
int main(void)
{
	return 0;
}
