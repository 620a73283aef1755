#include "isolib/VolumeDescriptor.h"

namespace isolib {

int VolumeDescriptor::joliet_level() const
{
    if (descriptor_type != TYPE_SUPPLEMENTARY || escape_sequences.size() < 3)
        return 0;
    // Joliet's escape sequences may stand anywhere in the field.
    for (size_t i = 0; i + 2 < escape_sequences.size(); ++i) {
        if (escape_sequences[i] == '%' && escape_sequences[i + 1] == '/') {
            switch (escape_sequences[i + 2]) {
            case '@': return 1;
            case 'C': return 2;
            case 'E': return 3;
            default: break;
            }
        }
    }
    return 0;
}

}  // namespace isolib
