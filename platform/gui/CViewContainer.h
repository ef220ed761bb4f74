// CViewContainer: a view that holds other views, drawn over its background
// (a bitmap at the background offset, else a colour unless transparent).
//
// Children keep their size rectangles in the container's coordinates; the
// container moves the draw context's origin to its own top-left while it
// draws or hands the mouse to them. The last child added lies on top: it
// draws last and is asked first for the mouse and the wheel.
//
// The container holds one reference to every child: removeView and removeAll
// with release (the default) drop it, without release the caller takes it
// over.
#pragma once

#include "platform/gui/CView.h"

class CViewContainer : public CView {
 public:
  CViewContainer(const CRect& size, CFrame* frame, CBitmap* background = nullptr);
  ~CViewContainer() override;

  // Appends the view on top; false for no view, a view that already has a
  // parent, or no memory.
  virtual bool addView(CView* view);
  virtual bool removeView(CView* view, bool withForget = true);
  virtual bool removeAll(bool withForget = true);
  bool isChild(const CView* view) const;
  int32_t getNbViews() const { return count_; }
  // The index-th child from the bottom, or null.
  CView* getView(int32_t index) const;
  // The topmost child whose size holds the point (container coordinates);
  // deep descends into child containers.
  CView* getViewAt(const CPoint& where, bool deep = false) const;
  // The topmost child under the pointer now, or null.
  virtual CView* getCurrentView() const;

  void setBackgroundColor(const CColor& colour);
  CColor getBackgroundColor() const { return backgroundColour_; }
  const CPoint& getBackgroundOffset() const { return backgroundOffset_; }
  // Paints the background under a rectangle given in container coordinates.
  virtual void drawBackgroundRect(CDrawContext* context, const CRect& rect);

  void draw(CDrawContext* context) override;
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  void mouse(CDrawContext* context, CPoint& where, int32_t buttons = -1) override;
  bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
  bool isDirty() const override;
  void setDirty(bool state = true) override;
  void setFrame(CFrame* frame) override;

  // Redraws what changed: the whole container when it is dirty itself, else
  // every dirty child. Adds the redrawn area (frame coordinates) to changed.
  virtual void redrawDirty(CDrawContext* context, CRect& changed);

 protected:
  struct Node {
    CView* view;
    Node* previous;
    Node* next;
  };
  Node* findNode(const CView* view) const;
  // Top-left of the container in frame coordinates.
  CPoint originInFrame() const;

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  int32_t count_ = 0;
  CColor backgroundColour_ = kBlackCColor;
  CPoint backgroundOffset_;
};
