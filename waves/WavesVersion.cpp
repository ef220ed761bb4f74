// Anchors the sample library while its classes are being added.
namespace waves_anchor { int Present() { return 1; } }
