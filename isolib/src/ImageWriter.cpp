/*
 * Hands one image to a Writer made for this call, telling it whether a newly created UDF root
 * exists.
 */
#include "ImageWriter.h"

#include "ImageWriterImpl.h"

namespace isolib {

void ImageWriter::write(PyCdlib& iso, Stream& outfp, const ProgressFn& progress, const std::atomic<bool>* stop,
                        const BeforeFirstByte& before_first_byte)
{
    writer::Writer w(iso, outfp, progress, stop, iso.impl_->udf_new_root != nullptr);
    w.run(before_first_byte);
}

}  // namespace isolib
