--------------------------------------------------------------------------------
--  Handler.......... : onMouseButtonDown
--  Author........... : Vantile demo
--  Description...... : A mouse button held down on the scene lets the mouse
--                      turn the camera (a click on the HUD's button runs
--                      its action instead, see onInit).
--------------------------------------------------------------------------------

function DemoMain.onMouseButtonDown ( nButton, nPointX, nPointY )
    this.bTurning ( true )
end
