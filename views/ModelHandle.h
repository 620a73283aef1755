#pragma once

// The item model a view owns, reachable both as an attribute
// (view->model->clear()) and through the accessor call (view->model()->...),
// without giving up the view's own QAbstractItemView::model().
template <class Model>
class ModelHandle {
public:
    explicit ModelHandle(Model* model) : model_(model) {}

    Model* operator->() const { return model_; }
    Model& operator*() const { return *model_; }
    Model* operator()() const { return model_; }
    Model* get() const { return model_; }
    operator Model*() const { return model_; } // NOLINT: lets the handle pass where a model pointer is wanted

private:
    Model* model_; // owned by the view through Qt parenting
};
