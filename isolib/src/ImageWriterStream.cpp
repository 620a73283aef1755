/*
 * Writes the planned image from block 0 to its end. The parts become a list of block runs in
 * ascending order, and each run is rendered into a reused buffer or copied from its file source.
 * Gaps are filled with zeros, and a run starting before the current block stops the writing with
 * an error. The bytes pass through a wrapper that reports progress and checks the stop flag, so a
 * long file copy can be interrupted between its writes.
 */
#include <algorithm>
#include <cstring>

#include "ImageWriterImpl.h"

namespace isolib::writer {

namespace {

// 1 MiB, handed to the file copy as its block size.
constexpr size_t copy_block = 1 << 20;

// Forwards to the output, reports progress and honours the stop flag inside long copies.
class TrackingStream : public Stream {
public:
    TrackingStream(Stream& out, const ProgressFn& progress, const std::atomic<bool>* stop, uint64_t total)
        : out_(out), progress_(progress), stop_(stop), total_(total) {}
    size_t read(void* dst, size_t len) override { return out_.read(dst, len); }
    void write(const void* src, size_t len) override
    {
        // Checked before the bytes go out, so a stop request leaves the output as the previous
        // write left it, without undoing anything.
        check();
        out_.write(src, len);
        written_ += len;
        // Calls back only after at least 4 MiB of new data, so many small sector writes do not
        // flood the callback. The position is capped at the total.
        if (progress_ && written_ - reported_ >= (4u << 20)) {
            reported_ = written_;
            progress_(std::min(out_.tell(), total_), total_);
        }
    }
    void seek(uint64_t offset) override { out_.seek(offset); }
    uint64_t tell() const override { return out_.tell(); }
    uint64_t size() const override { return out_.size(); }
    int fileno() const override { return out_.fileno(); }
    void flush() override { out_.flush(); }
    void check() const
    {
        // Relaxed order is enough: the flag is only polled here, and no other data is read on the
        // strength of it.
        if (stop_ && stop_->load(std::memory_order_relaxed))
            throw PyCdlibStopped("Writing the image was stopped");
    }
    // Closes the progress at 100 percent, since the last stretch may be shorter than the reporting
    // step.
    void done()
    {
        if (progress_)
            progress_(total_, total_);
    }

private:
    Stream& out_;
    const ProgressFn& progress_;
    const std::atomic<bool>* stop_;
    uint64_t total_;
    uint64_t written_ = 0, reported_ = 0;
};

}  // namespace

void Writer::stream()
{
    TrackingStream out(raw_out_, progress_, stop_, uint64_t(total_) * sector_size);
    // Sized up front: an image of many files has one piece per file.
    size_t piece_count = 5 + 2 * iso_tree_.dirs.size() + joliet_tree_.dirs.size() + files_.size();
#if ISOLIB_HAVE_UDF
    const auto udf_ranges = udf_ ? udf_->owned_ranges() : std::vector<udf::UdfWriter::Range>();
    piece_count += udf_ranges.size();
#endif
    std::vector<Piece> pieces;
    pieces.reserve(piece_count);
    // One run covers the primary descriptor through the terminator: with the terminator at 18 it
    // is 3 blocks from 16.
    pieces.push_back({Piece::vd, first_vd_sector, term_lba_ - first_vd_sector + 1, 0});
#if ISOLIB_HAVE_UDF
    for (const auto& r : udf_ranges)
        pieces.push_back({Piece::udf, r.first, r.count, 0});
#endif
    pieces.push_back({Piece::pt, iso_tree_.pt_l, iso_tree_.pt_m - iso_tree_.pt_l, 0});
    // Both copies have the same length, so the distance between their starts serves for this one
    // too.
    pieces.push_back({Piece::pt, iso_tree_.pt_m, iso_tree_.pt_m - iso_tree_.pt_l, 1});
    if (iso_.joliet_vd) {
        pieces.push_back({Piece::pt, joliet_tree_.pt_l, joliet_tree_.pt_m - joliet_tree_.pt_l, 2});
        pieces.push_back({Piece::pt, joliet_tree_.pt_m, joliet_tree_.pt_m - joliet_tree_.pt_l, 3});
    }
    for (uint32_t i = 0; i < iso_tree_.dirs.size(); ++i) {
        pieces.push_back({Piece::dir, iso_tree_.dirs[i].lba, iso_tree_.dirs[i].size / sector_size, i});
        // Added even when the folder has no continuation area; empty runs are skipped while
        // writing.
        pieces.push_back({Piece::ce, iso_tree_.dirs[i].ce_lba, iso_tree_.dirs[i].ce_blocks, i});
    }
    for (uint32_t i = 0; i < joliet_tree_.dirs.size(); ++i)
        pieces.push_back({Piece::joliet_dir, joliet_tree_.dirs[i].lba, joliet_tree_.dirs[i].size / sector_size, i});
    for (uint32_t i = 0; i < files_.size(); ++i)
        pieces.push_back({Piece::file, files_[i].lba, files_[i].count, i});
    // The layout places nearly everything in order already; sorting only when needed spares the
    // sort's copy of the list.
    auto by_lba = [](const Piece& a, const Piece& b) { return a.lba < b.lba; };
    if (!std::is_sorted(pieces.begin(), pieces.end(), by_lba))
        std::stable_sort(pieces.begin(), pieces.end(), by_lba);

    std::vector<uint8_t> buf;
    std::vector<uint8_t> zero(sector_size, 0);
    // The first block not yet written; it follows the plan, not the number of bytes a piece
    // actually produced.
    uint32_t cur = 0;
    out.seek(0);
    for (const Piece& pc : pieces) {
        out.check();
        if (pc.count == 0)
            continue;
        // Going back would overwrite finished blocks, so an overlap in the layout is an error.
        if (pc.lba < cur)
            throw PyCdlibInternalError("Image layout overlaps at block " + std::to_string(pc.lba));
        // A file's data need not end on a block boundary, so the position is brought back to the
        // planned block before more is written.
        if (out.tell() != uint64_t(cur) * sector_size)
            out.seek(uint64_t(cur) * sector_size);
        // In the first round this writes the blocks before the primary descriptor, the system
        // area.
        for (; cur < pc.lba; ++cur)
            out.write(zero.data(), sector_size);
        switch (pc.kind) {
        case Piece::vd: {
            buf.assign(size_t(pc.count) * sector_size, 0);
            render_vd(*iso_.pvd, VolumeDescriptor::TYPE_PRIMARY, 1, iso_tree_, false, buf.data());
            if (iso_.joliet_vd)
                render_vd(*iso_.joliet_vd, VolumeDescriptor::TYPE_SUPPLEMENTARY, 1, joliet_tree_, true,
                          buf.data() + size_t(joliet_lba_ - first_vd_sector) * sector_size);
            if (iso_.enhanced_vd) {
                uint8_t* s = buf.data() + size_t(evd_lba_ - first_vd_sector) * sector_size;
                // Takes its texts from the primary descriptor and describes the same ISO tree;
                // only type and version differ.
                render_vd(*iso_.pvd, VolumeDescriptor::TYPE_SUPPLEMENTARY, 2, iso_tree_, false, s);
            }
            // The terminator carries just type, identifier and version; the remaining bytes stay
            // zero from the buffer's setup.
            uint8_t* term = buf.data() + size_t(term_lba_ - first_vd_sector) * sector_size;
            term[0] = VolumeDescriptor::TYPE_TERMINATOR;
            std::memcpy(term + 1, "CD001", 5);
            term[6] = 1;
            out.write(buf.data(), buf.size());
            break;
        }
        case Piece::udf: {
#if ISOLIB_HAVE_UDF
            buf.assign(sector_size, 0);
            for (uint32_t k = 0; k < pc.count; ++k) {
                // Cleared for each sector, so nothing of the previous one can show through where
                // the rendering leaves bytes unset.
                std::fill(buf.begin(), buf.end(), 0);
                udf_->render(pc.lba + k, buf.data());
                out.write(buf.data(), sector_size);
            }
#endif
            break;
        }
        case Piece::pt: {
            const Tree& t = pc.index < 2 ? iso_tree_ : joliet_tree_;
            // Odd indexes are the big-endian copies; 0 and 1 belong to the ISO tree, 2 and 3 to
            // Joliet.
            render_path_table(t, pc.index % 2 == 1, buf);
            out.write(buf.data(), buf.size());
            break;
        }
        case Piece::dir:
        case Piece::joliet_dir: {
            const Tree& t = pc.kind == Piece::joliet_dir ? joliet_tree_ : iso_tree_;
            render_directory(t, t.dirs[pc.index], buf);
            out.write(buf.data(), buf.size());
            break;
        }
        case Piece::ce: {
            const Dir& owner = iso_tree_.dirs[pc.index];
            buf.assign(size_t(owner.ce_blocks) * sector_size, 0);
            for (const DirectoryRecord* r : owner.ce_recs) {
                const CeSlot& s = ce_[r];
                const DirectoryRecord& dir = r->parent ? *r->parent : *r;
                size_t idx = 0;
                // The record does not know its own position, so it is searched by address among
                // its parent's children.
                while (idx < dir.children.size() && dir.children[idx].get() != r)
                    ++idx;
                const rrw::Kind kind = (r->is_dot() && dir.is_root && idx == 0) ? rrw::Kind::root_dot
                                                                                   : rrw::Kind::entry;
                RockRidge fallback;
                // Gives a record without Rock Ridge data the same name that planning measured.
                fallback.nm = r->file_ident;
                const RockRidge& rrd = r->rock_ridge ? *r->rock_ridge : fallback;
                const std::string bytes = rrw::ce_entries(kind, iso_.rock_ridge, rrd, base_len(r->file_ident));
                // The directory record and the neighbouring areas rely on the planned length; a
                // longer result would run into the next area.
                if (bytes.size() != s.len)
                    throw PyCdlibInternalError("Continuation area size changed between planning and writing");
                // An area in the folder's second continuation block at offset 300 is copied to
                // 2048 + 300 = 2348.
                std::memcpy(buf.data() + size_t(s.lba - owner.ce_lba) * sector_size + s.offset, bytes.data(),
                            bytes.size());
            }
            out.write(buf.data(), buf.size());
            break;
        }
        case Piece::file: {
            // Goes through the tracking stream, so progress and the stop flag also work inside a
            // large file.
            iso_._output_file_data(out, copy_block, *files_[pc.index].ino);
            break;
        }
        }
        cur = pc.lba + pc.count;
    }
    // Pads up to the planned total, so the output reaches the size stated in the descriptors.
    out.seek(uint64_t(cur) * sector_size);
    for (; cur < total_; ++cur)
        out.write(zero.data(), sector_size);
    out.flush();
    out.done();
}

}  // namespace isolib::writer
