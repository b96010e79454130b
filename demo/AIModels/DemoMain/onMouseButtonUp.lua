--------------------------------------------------------------------------------
--  Handler.......... : onMouseButtonUp
--  Author........... : Vantile demo
--  Description...... : Releasing the mouse button stops turning the camera.
--------------------------------------------------------------------------------

function DemoMain.onMouseButtonUp ( nButton, nPointX, nPointY )
    this.bTurning ( false )
end
