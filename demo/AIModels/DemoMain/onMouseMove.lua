--------------------------------------------------------------------------------
--  Handler.......... : onMouseMove
--  Author........... : Vantile demo
--  Description...... : The mouse turns the camera while a button is held
--                      down on the scene (not on the HUD's button).
--------------------------------------------------------------------------------

function DemoMain.onMouseMove ( nPointX, nPointY, nDeltaX, nDeltaY )
    if ( this.bFlyThrough ( ) or not this.bTurning ( ) )
    then
        return
    end
    this.nYaw ( this.nYaw ( ) - 60 * nDeltaX )
    this.nPitch ( math.clamp ( this.nPitch ( ) + 60 * nDeltaY, -80, 80 ) )
end
