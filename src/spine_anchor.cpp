// Keeps the spine library non-empty while its folders fill up.
namespace { [[maybe_unused]] const int spineAnchor = 0; }
