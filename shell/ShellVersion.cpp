// Anchors the shell library while its classes are being added.
namespace shell_anchor { int Present() { return 1; } }
