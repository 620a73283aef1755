#include "ImageWriter.h"

#include "ImageWriterImpl.h"

namespace isolib {

void ImageWriter::write(PyCdlib& iso, Stream& outfp, const ProgressFn& progress, const std::atomic<bool>* stop)
{
    writer::Writer w(iso, outfp, progress, stop, iso.impl_->udf_new_root != nullptr);
    w.run();
}

}  // namespace isolib
